/*
 * Runs ComApplicationLocator and TMessageFilter against the real registry, the running object
 * table and COM's message filter for the thread. The fixture creates one locator for its tests,
 * which also puts the thread in its apartment, and registers a test ProgID; tests then resolve
 * that name, publish an object under its class id, or exchange filters. This state outlives a
 * single test, so each registration is undone before the next test can see it. The multi-threaded
 * case runs on a thread of its own.
 */
#include "cad/AutomationError.h"
#include "cad/TMessageFilter.h"
#include "cad/com/ComApplicationLocator.h"
#include "cad/com/ComObject.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <thread>

using namespace ordanex::cad;
using namespace ordanex::cad::com;

namespace {

constexpr wchar_t TestProgId[] = L"Ordanex.TestCad.1";
// The same id is written three ways: this text for the locator, the binary CLSID for
// RegisterActiveObject, and the braced string in the registry. All three must change together, or
// the lookups no longer meet.
constexpr char TestClassId[] = "6f1b0d52-3c4e-4a8f-9b2d-7e5a1c0f9d34";
constexpr CLSID TestClsid = {0x6f1b0d52, 0x3c4e, 0x4a8f, {0x9b, 0x2d, 0x7e, 0x5a, 0x1c, 0x0f, 0x9d, 0x34}};

class Application : public Dispatch {
public:
    Variant invoke(std::u16string_view member, InvokeKind, VariantArray&) override
    {
        if (member == u"Name")
            return u"テスト CAD";
        throw AutomationError("no such member", AutomationError::Kind::UnknownMember);
    }
};

// The locator lives on the test's thread, in its apartment, as it does in the tool's main thread.
class ComLocatorTest : public ::testing::Test {
protected:
    // Registering the ProgID needs write access to HKEY_CLASSES_ROOT; without it the setup fails.
    static void SetUpTestSuite()
    {
        locator = new ComApplicationLocator;
        const std::wstring key = std::wstring(TestProgId) + L"\\CLSID";
        const wchar_t value[] = L"{6F1B0D52-3C4E-4A8F-9B2D-7E5A1C0F9D34}";
        // The size is in bytes and includes the terminating null, as REG_SZ data requires.
        ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value, sizeof value), ERROR_SUCCESS);
    }
    static void TearDownTestSuite()
    {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, TestProgId);
        delete locator;
    }
    static ComApplicationLocator* locator;
};

ComApplicationLocator* ComLocatorTest::locator = nullptr;

} // namespace

// COM reports the first single-threaded apartment of a process as the main one, so this also
// requires that no other thread entered one earlier.
TEST_F(ComLocatorTest, JoinsASingleThreadedApartment)
{
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    EXPECT_EQ(type, APTTYPE_MAINSTA);
}

// A ProgID that is unknown or empty gives no value rather than an exception.
TEST_F(ComLocatorTest, FindsTheClassOfARegisteredProgId)
{
    EXPECT_EQ(locator->classIdFromProgId(u"Ordanex.TestCad.1"), ClassId(TestClassId));
    EXPECT_EQ(locator->classIdFromProgId(u"Ordanex.NotRegistered"), std::nullopt);
    EXPECT_EQ(locator->classIdFromProgId(u""), std::nullopt);
}

TEST_F(ComLocatorTest, FindsTheRunningInstanceInTheRunningObjectTable)
{
    // Before registration, isRunning answers false, while activeObject throws Disconnected instead
    // of returning a null object.
    EXPECT_FALSE(locator->isRunning(TestClassId));
    try {
        locator->activeObject(TestClassId);
        ADD_FAILURE() << "an object of a class that is not running";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.kind(), AutomationError::Kind::Disconnected);
    }

    IDispatch* application = ComObject::serve(std::make_shared<Application>());
    DWORD cookie = 0;
    // A strong registration makes the table hold its own reference. That keeps the object alive
    // after the Release below; with a weak one it could be gone before it is looked up.
    ASSERT_EQ(RegisterActiveObject(application, TestClsid, ACTIVEOBJECT_STRONG, &cookie), S_OK);
    application->Release();

    EXPECT_TRUE(locator->isRunning(TestClassId));
    // Reading a property through the object found shows that it is the registered one and can be
    // called.
    EXPECT_EQ(locator->activeObject(TestClassId)->get(u"Name"), Variant(u"テスト CAD"));

    // Removes the entry and the table's reference, so the class counts as not running again.
    RevokeActiveObject(cookie, nullptr);
    EXPECT_FALSE(locator->isRunning(TestClassId));
}

// Malformed and empty ids are answered with false, not with an exception.
TEST_F(ComLocatorTest, AClassIdThatIsNoUuidIsNeverRunning)
{
    EXPECT_FALSE(locator->isRunning("not-a-uuid"));
    EXPECT_FALSE(locator->isRunning(""));
}

namespace {

// A filter registered with COM by someone else before the tool.
class ForeignFilter final : public ::IMessageFilter {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMessageFilter)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override { return 0; }
    // A distinctive answer, checked later to show that a call really reached this filter.
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override { return 7; }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override { return 2; }
    ULONG references = 1;
};

// The filter COM holds now, with a reference for the caller.
::IMessageFilter* comFilter()
{
    ::IMessageFilter* current = nullptr;
    // COM has no call that only reads the filter. Registering null takes the current one out and
    // hands it over with a reference; the next call puts it back, and COM then holds a reference
    // besides the caller's.
    CoRegisterMessageFilter(nullptr, &current);
    CoRegisterMessageFilter(current, nullptr);
    return current;
}

} // namespace

TEST_F(ComLocatorTest, RegistersTheMessageFilterWithCOM)
{
    ForeignFilter foreign;
    ASSERT_EQ(CoRegisterMessageFilter(&foreign, nullptr), S_OK);

    const auto filter = TMessageFilter::Create();
    filter->RegisterFilter();
    ::IMessageFilter* registered = comFilter();
    ASSERT_NE(registered, nullptr);
    ASSERT_NE(registered, &foreign);
    // COM asks it as the tool answers.
    EXPECT_EQ(registered->HandleInComingCall(CALLTYPE_TOPLEVEL, nullptr, 0, nullptr), DWORD(SERVERCALL_ISHANDLED));
    // Retry-later at 0 ms gives 1000, which COM takes as the milliseconds to wait before trying
    // again. A rejected call gives -1, which cancels it, here after 5000 ms.
    EXPECT_EQ(registered->RetryRejectedCall(nullptr, 0, ::SERVERCALL_RETRYLATER), 1000u);
    EXPECT_EQ(registered->RetryRejectedCall(nullptr, 5000, ::SERVERCALL_REJECTED), DWORD(-1));
    EXPECT_EQ(registered->MessagePending(nullptr, 0, PENDINGTYPE_TOPLEVEL), DWORD(PENDINGMSG_WAITNOPROCESS));
    registered->Release();
    EXPECT_EQ(currentMessageFilter(), MessageFilterPtr(filter));

    // The filter before is kept as itself and answers through it meanwhile.
    ASSERT_TRUE(filter->FOldFilter);
    EXPECT_EQ(filter->FOldFilter->RetryRejectedCall(0, 0, ::SERVERCALL_RETRYLATER), 7);

    filter->RevokeFilter();
    ::IMessageFilter* restored = comFilter();
    // Revoking must hand COM the earlier filter itself, not the wrapper kept in FOldFilter.
    EXPECT_EQ(restored, &foreign);
    restored->Release();

    // Takes the foreign filter out before its stack object ends. The count returning to 1 shows
    // that neither COM nor the tool's filter still holds it.
    CoRegisterMessageFilter(nullptr, nullptr);
    EXPECT_EQ(foreign.references, 1u);
    EXPECT_FALSE(currentMessageFilter());
}

TEST_F(ComLocatorTest, ReleasesTheFilterWhenRevoked)
{
    auto filter = TMessageFilter::Create();
    const std::weak_ptr<TMessageFilter> watch = filter;
    filter->RegisterFilter();
    filter.reset();
    // While registered, the filter is kept alive by its registration, even after the test has let
    // go of its own pointer.
    EXPECT_FALSE(watch.expired());
    // The temporary pointer from lock keeps the filter alive while it revokes itself and goes at
    // the end of the statement, so expiry can be checked on the next line.
    watch.lock()->RevokeFilter();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(currentMessageFilter());
}

// A thread of the multi-threaded apartment can have no message filter, so no locator either.
TEST(ComLocatorApartment, RefusesAMultiThreadedApartment)
{
    bool locatorFailed = false;
    bool filterFailed = false;
    // Needs a new thread because a thread cannot change its apartment while COM is initialised on
    // it. The join comes before the flags are read, so capturing them by reference causes no race.
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        try {
            ComApplicationLocator locator;
        } catch (const AutomationError&) {
            locatorFailed = true;
        }
        // A separate try block, so that the locator's failure does not skip the filter's check.
        try {
            TMessageFilter::Create()->RegisterFilter();
        } catch (const AutomationError&) {
            filterFailed = true;
        }
        CoUninitialize();
    }).join();
    EXPECT_TRUE(locatorFailed);
    EXPECT_TRUE(filterFailed);
}
