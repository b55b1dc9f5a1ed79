/*
 * Tests calls that cross the COM boundary in both directions. Some tests point ComDispatch at
 * ScriptedDispatch, a bare IDispatch on the stack, to look at the raw DISPPARAMS and to send back
 * chosen HRESULTs. Others wrap a ScriptedObject with ComObject::serve and call it through
 * ComDispatch, so arguments, results and errors make the whole trip to COM form and back. In both
 * cases the test sets `answer` before the call, and failureOf turns an expected exception into a
 * value that can be checked.
 */
#include "cad/AutomationError.h"
#include "cad/com/ComDispatch.h"
#include "cad/com/ComObject.h"
#include "cad/com/ComValues.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>

using namespace ordanex::cad;
using namespace ordanex::cad::com;
using Kind = AutomationError::Kind;

namespace {

// A raw IDispatch as another program implements it: it records the call as it arrived and
// answers as the test says.
class ScriptedDispatch final : public IDispatch {
public:
    // Keeps copies of what Invoke received, because the argument arrays belong to the caller and
    // need not outlive the call.
    struct Call {
        std::wstring member;
        WORD flags = 0;
        std::vector<VARTYPE> types; // argument types, first argument first
        // A property put carries DISPID_PROPERTYPUT here; a method call or a property get leaves
        // it empty.
        std::vector<DISPID> named;
        bool wantsResult = false;
    };
    Call last;
    // The default reports success and leaves the result as the caller prepared it.
    std::function<HRESULT(DISPPARAMS&, VARIANT*, EXCEPINFO*)> answer = [](DISPPARAMS&, VARIANT*, EXCEPINFO*) {
        return S_OK;
    };
    // What GetIDsOfNames returns. A failure code here stops a call at the name lookup, before
    // Invoke.
    HRESULT namesResult = S_OK;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Counts without deleting: the object lives on the test's stack. The count starts at 1 for the
    // test itself, so a client that balances its references leaves it at 1.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Ids are positions in `members` plus one: the first lookup gets 1, the second 2. A repeated
    // lookup of the same name adds another entry, so the size of `members` is the number of
    // lookups made.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override
    {
        members.push_back(names[0]);
        ids[0] = DISPID(members.size());
        return namesResult;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT*) override
    {
        // Turns the id back into the name that was looked up; id 1 is element 0. The `at` call
        // throws for an id that was never handed out.
        last = Call{members.at(std::size_t(id) - 1), flags, {}, {}, result != nullptr};
        // COM stores arguments last first, so walking down from the end restores the written
        // order: with three arguments it reads rgvarg[2], [1], [0]. The index is unsigned, and
        // testing it before the decrement makes the loop stop properly at zero, also when there
        // are no arguments.
        for (UINT i = params->cArgs; i-- > 0;)
            last.types.push_back(V_VT(&params->rgvarg[i]));
        last.named.assign(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs);
        return answer(*params, result, exception);
    }

    ULONG references = 1;
    std::vector<std::wstring> members;
};

// How the tool's own objects look to the code that calls them.
class ScriptedObject : public Dispatch {
public:
    std::function<Variant(std::u16string_view, InvokeKind, VariantArray&)> answer;
    Variant invoke(std::u16string_view member, InvokeKind kind, VariantArray& args) override
    {
        return answer(member, kind, args);
    }
};

// Returns a copy of the error so that the caller can check it after the handler has ended. If
// nothing is thrown, it records a failure and returns an error with empty text, which lets the
// remaining checks run. Exceptions of other types pass through to the test framework.
AutomationError failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AutomationError& e) {
        return e;
    }
    ADD_FAILURE() << "no AutomationError";
    return AutomationError("");
}

} // namespace

// The inner scope ends the life of the ComDispatch before the reference count is checked.
TEST(ComDispatch, CallsWithTheFormsServersExpect)
{
    ScriptedDispatch server;
    {
        ComDispatch object(&server);

        object.call(u"AddText", {u"x", Point{1, 2, 0}, 2.5});
        EXPECT_EQ(server.last.member, L"AddText");
        // The flags must equal one value exactly; a method call combined with DISPATCH_PROPERTYGET
        // would fail here.
        EXPECT_EQ(server.last.flags, DISPATCH_METHOD);
        // Method arguments go by reference, each where the callee can write it back.
        EXPECT_EQ(server.last.types, (std::vector<VARTYPE>(3, VT_BYREF | VT_VARIANT)));
        EXPECT_TRUE(server.last.named.empty());
        EXPECT_TRUE(server.last.wantsResult);

        object.get(u"ActiveDocument");
        EXPECT_EQ(server.last.flags, DISPATCH_PROPERTYGET);
        EXPECT_TRUE(server.last.types.empty());

        // A put passes its value directly as VT_BSTR, not by reference as method arguments go, and
        // names it DISPID_PROPERTYPUT, which IDispatch requires for property puts.
        object.put(u"TextString", u"新しい");
        EXPECT_EQ(server.last.flags, DISPATCH_PROPERTYPUT);
        EXPECT_EQ(server.last.types, std::vector<VARTYPE>{VT_BSTR});
        EXPECT_EQ(server.last.named, std::vector<DISPID>{DISPID_PROPERTYPUT});

        // A name is looked up once.
        object.get(u"ActiveDocument");
        // Four calls used three different names, so the second ActiveDocument must have reused the
        // id from the first.
        EXPECT_EQ(server.members.size(), 3u);
    }
    // Back at the test's own reference: whatever the ComDispatch took, its destructor gave back.
    EXPECT_EQ(server.references, 1u);
}

TEST(ComDispatch, PassesArgumentsInOrderAndReturnsTheResult)
{
    auto target = std::make_shared<ScriptedObject>();
    VariantArray received;
    target->answer = [&](std::u16string_view member, InvokeKind kind, VariantArray& args) -> Variant {
        EXPECT_EQ(member, u"Mix");
        EXPECT_EQ(kind, InvokeKind::Method);
        received = args;
        return VariantArray{u"done", std::int16_t(3)};
    };
    // The caller gets a reference of its own from serve. It is released only after the ComDispatch
    // holds the object, since releasing it earlier could destroy the object.
    IDispatch* served = ComObject::serve(target);
    ComDispatch object(served);
    served->Release();

    // A different type in each position makes a swapped order visible, and also an integer that
    // changes its width, such as int16 1 arriving as int32. The trailing empty value must not be
    // dropped.
    const VariantArray sent{std::int16_t(1), std::int32_t(2), u"三", Int16Array{4}, Variant()};
    EXPECT_EQ(object.call(u"Mix", sent), (Variant(VariantArray{u"done", std::int16_t(3)})));
    EXPECT_EQ(received, sent);
}

// GetEntity(entity, point, prompt): the callee fills the first two.
TEST(ComDispatch, ReturnsOutParameters)
{
    auto entity = std::make_shared<ScriptedObject>();
    auto utility = std::make_shared<ScriptedObject>();
    // The callee must see the unfilled parameters as empty, although they travel by reference, and
    // the prompt still in third place.
    utility->answer = [&](std::u16string_view, InvokeKind, VariantArray& args) -> Variant {
        EXPECT_TRUE(args[0].isEmpty());
        EXPECT_EQ(args[2], Variant(u"文字を選択"));
        args[0] = DispatchPtr(entity);
        args[1] = Point{10, 20, 0};
        return {};
    };
    IDispatch* served = ComObject::serve(utility);
    ComDispatch object(served);
    served->Release();

    VariantArray args{Variant(), Variant(), u"文字を選択"};
    // Uses invoke because it writes the callee's changes back into `args`.
    object.invoke(u"GetEntity", InvokeKind::Method, args);
    ASSERT_EQ(args.size(), 3u);
    // The entity comes back as the very object that was put in, not as a wrapper around its COM
    // form.
    EXPECT_EQ(args[0].toObject(), entity);
    EXPECT_EQ(args[1].toPoint(), (Point{10, 20, 0}));
    EXPECT_EQ(args[2], Variant(u"文字を選択"));
}

TEST(ComDispatch, ReadsOutParametersOfARawServer)
{
    ScriptedDispatch server;
    server.answer = [](DISPPARAMS& params, VARIANT*, EXCEPINFO*) {
        // The first argument is the last element of rgvarg; with one argument that is index 0. The
        // element only refers to the caller's VARIANT, so the value is written through the
        // reference.
        VARIANT* out = V_VARIANTREF(&params.rgvarg[params.cArgs - 1]);
        // The callee has to free the old content of an in/out VARIANT before it overwrites it, or
        // that content would leak.
        VariantClear(out);
        toVARIANT(Point{1, 2, 3}, *out);
        return S_OK;
    };
    ComDispatch object(&server);
    VariantArray args{Variant()};
    object.invoke(u"GetPoint", InvokeKind::Method, args);
    EXPECT_EQ(args[0], Variant(Point{1, 2, 3}));
}

TEST(ComDispatch, FailsWithTheTextOfTheServersException)
{
    ScriptedDispatch server;
    // Static because pfnDeferredFillIn is a plain function pointer: a lambda converts to one only
    // if it captures nothing.
    static int fillIns = 0;
    server.answer = [](DISPPARAMS&, VARIANT*, EXCEPINFO* exception) {
        exception->bstrSource = SysAllocString(L"CAD");
        exception->scode = E_FAIL;
        // Servers may leave the text to be filled in only when it is read.
        exception->pfnDeferredFillIn = [](EXCEPINFO* e) -> HRESULT {
            ++fillIns;
            e->bstrDescription = SysAllocString(L"ユーザーによってキャンセルされました");
            return S_OK;
        };
        // This code tells the caller that the details are in EXCEPINFO. The description is still
        // null at this point, so the client must run the deferred function before it reads the
        // text.
        return DISP_E_EXCEPTION;
    };
    ComDispatch object(&server);
    const AutomationError error = failureOf([&] { object.call(u"GetEntity"); });
    EXPECT_STREQ(error.what(), "ユーザーによってキャンセルされました");
    EXPECT_EQ(error.kind(), Kind::Failed);
    // Exactly one run: a second would allocate another description over the first.
    EXPECT_EQ(fillIns, 1);
}

// An AutomationError keeps its kind and text across the boundary. A std::runtime_error has no
// kind, so it arrives as Failed with its text kept.
TEST(ComDispatch, ServedObjectsReportTheirFailuresThroughCOM)
{
    auto target = std::make_shared<ScriptedObject>();
    target->answer = [](std::u16string_view member, InvokeKind, VariantArray&) -> Variant {
        if (member == u"Refuse")
            throw AutomationError("値が範囲外です", Kind::TypeMismatch);
        if (member == u"Crash")
            throw std::runtime_error("out of range");
        throw AutomationError("no such member", Kind::UnknownMember);
    };
    IDispatch* served = ComObject::serve(target);
    ComDispatch object(served);
    served->Release();

    AutomationError error = failureOf([&] { object.put(u"Refuse", 1.0); });
    EXPECT_STREQ(error.what(), "値が範囲外です");
    EXPECT_EQ(error.kind(), Kind::TypeMismatch);

    error = failureOf([&] { object.call(u"Crash"); });
    EXPECT_STREQ(error.what(), "out of range");
    EXPECT_EQ(error.kind(), Kind::Failed);

    error = failureOf([&] { object.get(u"Nothing"); });
    EXPECT_EQ(error.kind(), Kind::UnknownMember);
    // Requires only that the message names the member, not its exact wording.
    EXPECT_NE(std::string(error.what()).find("Nothing"), std::string::npos);
}

// One row of the result table. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct Failure {
    const char* name;
    HRESULT result;
    Kind kind;
};

class ComDispatchFailure : public ::testing::TestWithParam<Failure> {};

// The server fills in no EXCEPINFO, so the client has to find a non-empty message from the HRESULT
// alone.
TEST_P(ComDispatchFailure, TellsWhatKindOfFailureItWas)
{
    ScriptedDispatch server;
    const HRESULT result = GetParam().result;
    server.answer = [result](DISPPARAMS&, VARIANT*, EXCEPINFO*) { return result; };
    ComDispatch object(&server);
    const AutomationError error = failureOf([&] { object.call(u"Regen"); });
    EXPECT_EQ(error.kind(), GetParam().kind);
    EXPECT_GT(std::string(error.what()).size(), 0u);
}

// Several codes share a kind: two mean Rejected and three mean Disconnected, while E_FAIL covers a
// failure with no kind of its own. The explicit cast to HRESULT is needed because the hexadecimal
// literal is too large for a signed 32-bit value and would be a narrowing error inside braces.
INSTANTIATE_TEST_SUITE_P(Results, ComDispatchFailure,
                         ::testing::Values(Failure{"busy", RPC_E_SERVERCALL_RETRYLATER, Kind::RetryLater},
                                           Failure{"rejected", RPC_E_SERVERCALL_REJECTED, Kind::Rejected},
                                           Failure{"callRejected", RPC_E_CALL_REJECTED, Kind::Rejected},
                                           Failure{"unknownMember", DISP_E_MEMBERNOTFOUND, Kind::UnknownMember},
                                           Failure{"typeMismatch", DISP_E_TYPEMISMATCH, Kind::TypeMismatch},
                                           Failure{"disconnected", RPC_E_DISCONNECTED, Kind::Disconnected},
                                           Failure{"serverUnavailable", HRESULT(0x800706BA), Kind::Disconnected},
                                           Failure{"serverDied", RPC_E_SERVER_DIED_DNE, Kind::Disconnected},
                                           Failure{"otherFailure", E_FAIL, Kind::Failed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComDispatch, UnknownNameFailsBeforeTheCall)
{
    ScriptedDispatch server;
    server.namesResult = DISP_E_UNKNOWNNAME;
    ComDispatch object(&server);
    const AutomationError error = failureOf([&] { object.get(u"Colour"); });
    EXPECT_EQ(error.kind(), Kind::UnknownMember);
    // Invoke fills `last`, so an empty member shows that the call never got that far.
    EXPECT_TRUE(server.last.member.empty());
}
