#pragma once

#include <objidl.h>
#include <windows.h>

#include <string>

namespace comserver {

// A stable class id for a ProgID, derived from the name, so that a server started with only a
// ProgID and its callers agree on it.
CLSID derivedClassId(std::u16string_view progId);
std::u16string classIdText(const CLSID& classId);

// Registers the ProgID for the current user (HKEY_CURRENT_USER\Software\Classes) and the object in
// the running object table under the class id, as long as this lives.
class RunningObject {
public:
    RunningObject(std::u16string progId, const CLSID& classId, IUnknown* object);
    ~RunningObject();
    RunningObject(const RunningObject&) = delete;
    RunningObject& operator=(const RunningObject&) = delete;

    // S_OK, or why the object could not be registered.
    HRESULT status() const { return status_; }

private:
    std::u16string progId_;
    DWORD cookie_ = 0;
    HRESULT status_ = E_FAIL;
};

} // namespace comserver
