/*
 * Looks up classes and running applications through COM. isRunning and activeObject both start
 * from runningObject, which returns a counted reference that they must release, or null when
 * nothing is running. The constructor has to succeed first, because it initializes COM for the
 * thread.
 */
#include "cad/com/ComApplicationLocator.h"

#include "cad/AutomationError.h"
#include "cad/Utf.h"
#include "cad/com/ComDispatch.h"
#include "cad/com/ComErrors.h"

#include <objbase.h>
#include <oleauto.h>

#include <cwctype>

namespace ordanex::cad::com {

namespace {

std::optional<CLSID> parseClassId(const ClassId& classId)
{
    // CLSIDFromString wants the braces that a ClassId leaves out. The length test admits only the
    // full form, 32 digits and 4 hyphens.
    std::wstring text = L"{" + std::wstring(classId.begin(), classId.end()) + L"}";
    CLSID clsid;
    if (classId.size() != 36 || FAILED(CLSIDFromString(text.data(), &clsid)))
        return std::nullopt;
    return clsid;
}

// The running instance's object; none when nothing of the class is running.
IUnknown* runningObject(const ClassId& classId)
{
    const auto clsid = parseClassId(classId);
    if (!clsid)
        return nullptr;
    IUnknown* object = nullptr;
    const HRESULT result = GetActiveObject(*clsid, nullptr, &object);
    // Not being registered as running is an ordinary answer; other failures are thrown.
    if (result == MK_E_UNAVAILABLE)
        return nullptr;
    if (FAILED(result))
        throw errorFromHRESULT(result, "GetActiveObject");
    return object;
}

} // namespace

ComApplicationLocator::ComApplicationLocator()
{
    // S_FALSE when the thread already is in a single-threaded apartment; that one stays.
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE counts as success too, and COM wants one CoUninitialize for each successful
    // CoInitializeEx. A thread in a multithreaded apartment fails here and the constructor throws.
    joined_ = SUCCEEDED(result);
    if (!joined_)
        throw errorFromHRESULT(result, "CoInitializeEx");
}

ComApplicationLocator::~ComApplicationLocator()
{
    // Must run on the thread that made the locator, since COM is initialized per thread.
    if (joined_)
        CoUninitialize();
}

std::optional<ClassId> ComApplicationLocator::classIdFromProgId(std::u16string_view progId)
{
    if (progId.empty())
        return std::nullopt;
    // The copy supplies the terminating null that the view may lack.
    const std::u16string name(progId);
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(name.c_str()), &clsid)))
        return std::nullopt;
    // The braced text takes 38 characters and a null, 39 in all.
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    ClassId id;
    for (const wchar_t* c = text + 1; *c && *c != L'}'; ++c)
        id += char(std::towlower(*c));
    return id;
}

bool ComApplicationLocator::isRunning(const ClassId& classId)
{
    IUnknown* object = runningObject(classId);
    if (!object)
        return false;
    object->Release();
    return true;
}

DispatchPtr ComApplicationLocator::activeObject(const ClassId& classId)
{
    IUnknown* object = runningObject(classId);
    if (!object)
        throw AutomationError("CAD アプリケーションが起動していません", AutomationError::Kind::Disconnected);
    IDispatch* dispatch = nullptr;
    const HRESULT result = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    // Released before the check, so the reference is given back on failure as well.
    object->Release();
    if (FAILED(result))
        throw errorFromHRESULT(result, "IDispatch");
    // The reference from QueryInterface is given up right after this, so ComDispatch has to hold
    // its own.
    auto application = std::make_shared<ComDispatch>(dispatch);
    dispatch->Release();
    return application;
}

} // namespace ordanex::cad::com
