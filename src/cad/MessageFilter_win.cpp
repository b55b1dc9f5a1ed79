// The thread's message filter kept by COM itself (CoRegisterMessageFilter), so that COM asks it
// while an outgoing call waits or is turned away. Needs a single-threaded apartment.
#include "cad/MessageFilter.h"

#include "cad/AutomationError.h"

#include <objbase.h>

#include <atomic>

namespace ordanex::cad {

namespace {

// Asked for by unwrap(): answered only by a ComMessageFilter, with itself.
constexpr IID OwnMessageFilterIid = {0x0c4f7a3e, 0x61b2, 0x4d09, {0x8e, 0x27, 0x5a, 0x3c, 0x91, 0xd4, 0x06, 0xbf}};

// One of our filters as COM calls it.
class ComMessageFilter final : public ::IMessageFilter {
public:
    explicit ComMessageFilter(MessageFilterPtr filter) : filter_(std::move(filter)) {}

    const MessageFilterPtr& filter() const { return filter_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMessageFilter)
            || IsEqualIID(iid, OwnMessageFilterIid)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD callType, HTASK caller, DWORD tickCount,
                                               LPINTERFACEINFO interfaceInfo) override
    {
        return filter_->HandleInComingCall(callType, reinterpret_cast<std::uintptr_t>(caller), tickCount,
                                           interfaceInfo);
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK callee, DWORD tickCount, DWORD rejectType) override
    {
        // -1 travels as 0xFFFFFFFF, which is how COM reads "cancel the call".
        return DWORD(filter_->RetryRejectedCall(reinterpret_cast<std::uintptr_t>(callee), tickCount, rejectType));
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK callee, DWORD tickCount, DWORD pendingType) override
    {
        return filter_->MessagePending(reinterpret_cast<std::uintptr_t>(callee), tickCount, pendingType);
    }

private:
    ~ComMessageFilter() = default;

    MessageFilterPtr filter_;
    std::atomic<ULONG> references_{1};
};

// A filter someone else registered with COM, kept so that it can be put back as it was.
class ForeignMessageFilter final : public IMessageFilter {
public:
    explicit ForeignMessageFilter(::IMessageFilter* filter) : filter_(filter) { filter_->AddRef(); }
    ~ForeignMessageFilter() override { filter_->Release(); }
    ForeignMessageFilter(const ForeignMessageFilter&) = delete;
    ForeignMessageFilter& operator=(const ForeignMessageFilter&) = delete;

    ::IMessageFilter* com() const { return filter_; }

    std::uint32_t HandleInComingCall(std::uint32_t callType, std::uintptr_t caller, std::uint32_t tickCount,
                                     const void* interfaceInfo) override
    {
        return filter_->HandleInComingCall(callType, reinterpret_cast<HTASK>(caller), tickCount,
                                           static_cast<LPINTERFACEINFO>(const_cast<void*>(interfaceInfo)));
    }
    std::int32_t RetryRejectedCall(std::uintptr_t callee, std::uint32_t tickCount, std::uint32_t rejectType) override
    {
        return std::int32_t(filter_->RetryRejectedCall(reinterpret_cast<HTASK>(callee), tickCount, rejectType));
    }
    std::uint32_t MessagePending(std::uintptr_t callee, std::uint32_t tickCount, std::uint32_t pendingType) override
    {
        return filter_->MessagePending(reinterpret_cast<HTASK>(callee), tickCount, pendingType);
    }

private:
    ::IMessageFilter* filter_;
};

// The COM form of a filter, with one reference for the caller; none for none.
::IMessageFilter* wrap(const MessageFilterPtr& filter)
{
    if (!filter)
        return nullptr;
    if (auto* foreign = dynamic_cast<ForeignMessageFilter*>(filter.get())) {
        foreign->com()->AddRef();
        return foreign->com();
    }
    return new ComMessageFilter(filter);
}

// Takes over the caller's reference.
MessageFilterPtr unwrap(::IMessageFilter* filter)
{
    if (!filter)
        return nullptr;
    MessageFilterPtr result;
    void* own = nullptr;
    if (SUCCEEDED(filter->QueryInterface(OwnMessageFilterIid, &own))) {
        result = static_cast<ComMessageFilter*>(own)->filter();
        static_cast<ComMessageFilter*>(own)->Release();
    } else {
        result = std::make_shared<ForeignMessageFilter>(filter);
    }
    filter->Release();
    return result;
}

::IMessageFilter* exchange(::IMessageFilter* filter)
{
    ::IMessageFilter* old = nullptr;
    const HRESULT result = CoRegisterMessageFilter(filter, &old);
    if (filter)
        filter->Release(); // COM holds its own reference
    if (FAILED(result))
        throw AutomationError(
            "メッセージフィルターを登録できません: COM がシングルスレッド アパートメントとして初期化されていません");
    return old;
}

} // namespace

MessageFilterPtr registerMessageFilter(MessageFilterPtr filter)
{
    return unwrap(exchange(wrap(filter)));
}

MessageFilterPtr currentMessageFilter()
{
    ::IMessageFilter* current = exchange(nullptr);
    if (current)
        current->AddRef();
    exchange(current);
    return unwrap(current);
}

} // namespace ordanex::cad
