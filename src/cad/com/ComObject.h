#pragma once

#include "cad/Dispatch.h"

#include <oaidl.h>

#include <atomic>
#include <string>
#include <vector>

namespace ordanex::cad::com {

// Serves an automation object over IDispatch, without a type library: a member name gets its
// DISPID the first time it is asked for, and whether the object has that member shows when it
// is invoked. Method arguments passed by reference (VT_BYREF | VT_VARIANT) receive what the
// object wrote back into them. A failure is reported the way ComErrors' reportError does.
class ComObject final : public IDispatch {
public:
    // A new IDispatch for the object, with one reference for the caller.
    static IDispatch* serve(DispatchPtr object);
    // The object a ComObject of this process serves; none for any other IDispatch.
    static DispatchPtr servedBy(IDispatch* dispatch);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

private:
    explicit ComObject(DispatchPtr object) : object_(std::move(object)) {}
    ~ComObject() = default;

    DispatchPtr object_;
    std::vector<std::u16string> names_; // DISPID n is names_[n - 1]
    std::atomic<ULONG> references_{1};
};

} // namespace ordanex::cad::com
