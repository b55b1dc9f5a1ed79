#include "RunningObjects.h"

#include <oleauto.h>

#include <cstdint>

namespace comserver {

namespace {

const wchar_t* wide(const std::u16string& s)
{
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

std::uint64_t fnv1a(std::u16string_view text, std::uint64_t seed)
{
    std::uint64_t h = seed;
    for (char16_t c : text) {
        const char16_t folded = c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
        h = (h ^ std::uint64_t(folded)) * 0x100000001b3ULL;
    }
    return h;
}

void writeDefault(HKEY root, const std::u16string& key, const std::u16string& value)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, wide(key), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(handle);
}

bool resolves(const std::u16string& progId, const CLSID& classId)
{
    CLSID found;
    return SUCCEEDED(CLSIDFromProgID(wide(progId), &found)) && IsEqualCLSID(found, classId);
}

} // namespace

CLSID derivedClassId(std::u16string_view progId)
{
    // ProgIDs are found without regard to case, so the id does not depend on it either.
    const std::uint64_t high = fnv1a(progId, 0xcbf29ce484222325ULL);
    const std::uint64_t low = fnv1a(progId, 0x84222325cbf29ce4ULL);
    CLSID id;
    id.Data1 = DWORD(high >> 32);
    id.Data2 = WORD(high >> 16);
    id.Data3 = WORD((high & 0x0fff) | 0x8000); // a version 8 (custom) UUID
    for (int i = 0; i < 8; ++i)
        id.Data4[i] = BYTE(low >> (56 - 8 * i));
    id.Data4[0] = BYTE((id.Data4[0] & 0x3f) | 0x80);
    return id;
}

std::u16string classIdText(const CLSID& classId)
{
    wchar_t text[40] = {};
    StringFromGUID2(classId, text, 40);
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

RunningObject::RunningObject(std::u16string progId, const CLSID& classId, IUnknown* object) : progId_(std::move(progId))
{
    // For the current user only, which needs no administrator rights; Windows finds it through
    // HKEY_CLASSES_ROOT. Wine (8.0) reads no per-user classes there, so where the name does not
    // lead to the class that way it goes under HKEY_CLASSES_ROOT too (a Wine prefix is the user's).
    const std::u16string value = classIdText(classId);
    writeDefault(HKEY_CURRENT_USER, u"Software\\Classes\\" + progId_ + u"\\CLSID", value);
    if (!resolves(progId_, classId))
        writeDefault(HKEY_CLASSES_ROOT, progId_ + u"\\CLSID", value);
    // Wine starts its RPC service with the first process that needs it: give it a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        status_ = RegisterActiveObject(object, classId, ACTIVEOBJECT_STRONG, &cookie_);
        if (status_ != HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE))
            break;
        Sleep(100);
    }
}

RunningObject::~RunningObject()
{
    if (SUCCEEDED(status_))
        RevokeActiveObject(cookie_, nullptr);
}

} // namespace comserver
