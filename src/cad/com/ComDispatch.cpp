#include "cad/com/ComDispatch.h"

#include "cad/MessageFilter.h"
#include "cad/Utf.h"
#include "cad/com/ComErrors.h"
#include "cad/com/ComValues.h"

#include <memory>
#include <vector>

namespace ordanex::cad::com {

namespace {

// Wine's COM does not ask the thread's message filter about a call the server turned away, as
// COM on Windows does before it gives up: asked here, as the bus transport does (where COM has
// asked already, the filter answers the same again). Returns after the filter's wait, for the
// call to be repeated; throws the error when the filter gives the call up.
void retryOrThrow(const AutomationError& error, ULONGLONG started)
{
    const bool busy = error.kind() == AutomationError::Kind::RetryLater;
    if (!busy && error.kind() != AutomationError::Kind::Rejected)
        throw error;
    MessageFilterPtr filter;
    try {
        filter = currentMessageFilter();
    } catch (const AutomationError&) {
        // Outside a single-threaded apartment there is no filter to ask.
    }
    const std::int32_t wait = filter ? filter->RetryRejectedCall(0, std::uint32_t(GetTickCount64() - started),
                                                                 busy ? SERVERCALL_RETRYLATER : SERVERCALL_REJECTED)
                                     : -1;
    if (wait < 0)
        throw error;
    Sleep(DWORD(wait));
}

} // namespace

ComDispatch::ComDispatch(IDispatch* dispatch) : dispatch_(dispatch)
{
    dispatch_->AddRef();
}

ComDispatch::~ComDispatch()
{
    dispatch_->Release();
}

DISPID ComDispatch::idOf(std::u16string_view member)
{
    if (auto known = ids_.find(member); known != ids_.end())
        return known->second;
    std::u16string name(member);
    LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(name.data())};
    DISPID id = DISPID_UNKNOWN;
    const ULONGLONG started = GetTickCount64();
    for (;;) {
        const HRESULT result = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (SUCCEEDED(result))
            break;
        retryOrThrow(errorFromHRESULT(result, toUtf8(member)), started);
    }
    ids_.emplace(std::move(name), id);
    return id;
}

Variant ComDispatch::invoke(std::u16string_view member, InvokeKind kind, VariantArray& args)
{
    const DISPID id = idOf(member);

    // COM takes the arguments last first.
    const std::size_t n = args.size();
    std::vector<ComVariant> values(n);
    std::vector<VARIANT> passed(n);
    for (std::size_t i = 0; i < n; ++i) {
        toVARIANT(args[i], *values[i].get());
        VARIANT& slot = passed[n - 1 - i];
        VariantInit(&slot);
        if (kind == InvokeKind::PropertyPut) {
            slot = *values[i]; // borrowed: `values` keeps and clears it
        } else {
            V_VT(&slot) = VT_BYREF | VT_VARIANT;
            V_VARIANTREF(&slot) = values[i].get();
        }
    }
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{passed.data(), nullptr, UINT(n), 0};
    WORD flags = DISPATCH_METHOD;
    if (kind == InvokeKind::PropertyGet) {
        flags = DISPATCH_PROPERTYGET;
    } else if (kind == InvokeKind::PropertyPut) {
        flags = DISPATCH_PROPERTYPUT;
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }

    ComVariant result;
    const ULONGLONG started = GetTickCount64();
    for (;;) {
        EXCEPINFO exception{};
        UINT argumentError = 0;
        const HRESULT hr =
            dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                              kind == InvokeKind::PropertyPut ? nullptr : result.get(), &exception, &argumentError);
        if (SUCCEEDED(hr))
            break;
        retryOrThrow(errorFromHRESULT(hr, toUtf8(member), &exception), started);
    }

    if (kind != InvokeKind::PropertyPut) {
        VariantArray written;
        written.reserve(n);
        for (const ComVariant& value : values)
            written.push_back(value.value());
        args = std::move(written);
    }
    return result.value();
}

} // namespace ordanex::cad::com
