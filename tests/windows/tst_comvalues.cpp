/*
 * Tests the conversion between the model's Variant and COM's VARIANT, which ComVariant does in
 * both directions. One table sends each value out, checks the VARTYPE chosen and reads it back; a
 * second fills VARIANTs by hand in forms other programs use and checks what is read. The remaining
 * tests look at the memory layout, at forms that must be refused, and at whether objects keep
 * their identity. Both tables are built by functions that run when the tests are registered.
 */
#include "cad/AutomationError.h"
#include "cad/com/ComDispatch.h"
#include "cad/com/ComValues.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

using namespace ordanex::cad;
using namespace ordanex::cad::com;

namespace {

// An object of this process, as the model's objects are to a server.
class NullObject : public Dispatch {
public:
    Variant invoke(std::u16string_view, InvokeKind, VariantArray&) override { return {}; }
};

struct RoundTrip {
    const char* name;
    Variant value;
    VARTYPE vt;
};

class ComValuesRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Rows sit at the edges: the smallest int16, the largest int32, a character that takes two UTF-16
// units, and a string with an embedded null, whose length of 3 is given because it would otherwise
// end after the first letter. Empty arrays and the null object must keep their type instead of
// becoming VT_EMPTY. The nested array repeats `object`, so identity is checked inside arrays too.
std::vector<RoundTrip> roundTrips()
{
    const DispatchPtr object = std::make_shared<NullObject>();
    return {
        {"empty", Variant(), VT_EMPTY},
        {"true", Variant(true), VT_BOOL},
        {"false", Variant(false), VT_BOOL},
        {"int16", Variant(std::int16_t(-32768)), VT_I2},
        {"int32", Variant(std::int32_t(2147483647)), VT_I4},
        {"double", Variant(-0.125), VT_R8},
        {"string", Variant(u"部品 No.1 \U00020BB7"), VT_BSTR},
        {"emptyString", Variant(u""), VT_BSTR},
        {"stringWithNul", Variant(std::u16string(u"a\0b", 3)), VT_BSTR},
        {"point", Variant(Point{1.5, -2, 1e300}), VT_ARRAY | VT_R8},
        {"object", Variant(object), VT_DISPATCH},
        {"noObject", Variant(DispatchPtr{}), VT_DISPATCH},
        {"int16Array", Variant(Int16Array{0, -1, 32767}), VT_ARRAY | VT_I2},
        {"emptyInt16Array", Variant(Int16Array{}), VT_ARRAY | VT_I2},
        {"array",
         Variant(VariantArray{std::int32_t(8), u"text", Point{1, 2, 3}, Variant(), object,
                              VariantArray{std::int16_t(1), true}}),
         VT_ARRAY | VT_VARIANT},
        {"emptyArray", Variant(VariantArray{}), VT_ARRAY | VT_VARIANT},
    };
}

TEST_P(ComValuesRoundTrip, KeepsTypeAndValue)
{
    const RoundTrip& c = GetParam();
    ComVariant v(c.value);
    EXPECT_EQ(V_VT(v.get()), c.vt);
    // The descriptions are compared as well as the values, so a mismatch shows up as readable
    // text.
    EXPECT_EQ(describe(v.value()), describe(c.value));
    EXPECT_EQ(v.value(), c.value);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ComValuesRoundTrip, ::testing::ValuesIn(roundTrips()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComValues, WritesTheCOMFormsCADApplicationsExpect)
{
    ComVariant yes(Variant(true));
    // VARIANT_TRUE is -1, so storing a C++ true as 1 would fail callers that compare with it.
    EXPECT_EQ(V_BOOL(yes.get()), VARIANT_TRUE);

    ComVariant point(Variant(Point{1, 2, 3}));
    // Borrowed from `point`, which keeps ownership; the test must not destroy it.
    SAFEARRAY* array = V_ARRAY(point.get());
    // Starting from -1 keeps a failed bounds call from passing for the expected 0 and 2.
    LONG lower = -1, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 2);

    ComVariant text(Variant(u"文字"));
    // The length is in UTF-16 units and leaves out the terminating null.
    EXPECT_EQ(SysStringLen(V_BSTR(text.get())), 2u);
    EXPECT_EQ(std::wstring(V_BSTR(text.get())), L"文字");
}

// VARIANTs built by hand, as other programs send them.
struct Incoming {
    const char* name;
    // Fills in place the VARIANT held by a new ComVariant.
    std::function<void(VARIANT&)> build;
    Variant expected;
};

class ComValuesIncoming : public ::testing::TestWithParam<Incoming> {};

// Builds a one-dimensional array whose indexes start at `lower`: with lower 1, the values 4, 5, 6
// go to indexes 1, 2, 3. A type other than VT_R8 is filled with VARIANTs holding doubles, so it
// must be VT_VARIANT. The caller becomes the owner of the array.
SAFEARRAY* vector(VARTYPE vt, LONG lower, std::initializer_list<double> values)
{
    SAFEARRAYBOUND bound{ULONG(values.size()), lower};
    SAFEARRAY* array = SafeArrayCreate(vt, 1, &bound);
    LONG i = lower;
    for (double d : values) {
        if (vt == VT_R8) {
            SafeArrayPutElement(array, &i, &d);
        } else {
            VARIANT e;
            V_VT(&e) = VT_R8;
            V_R8(&e) = d;
            // The array takes a copy of the element, so the local VARIANT can go after each round.
            SafeArrayPutElement(array, &i, &e);
        }
        ++i;
    }
    return array;
}

std::vector<Incoming> incoming()
{
    // Static because the by-reference rows store pointers to these two, which are followed only
    // when the tests run, long after this function has returned.
    static VARIANT referred;
    static LONG referredLong = 42;
    return {
        {"variantByReference",
         [](VARIANT& v) {
             VariantInit(&referred);
             V_VT(&referred) = VT_R8;
             V_R8(&referred) = 2.5;
             V_VT(&v) = VT_BYREF | VT_VARIANT;
             V_VARIANTREF(&v) = &referred;
         },
         2.5},
        {"longByReference",
         [](VARIANT& v) {
             V_VT(&v) = VT_BYREF | VT_I4;
             V_I4REF(&v) = &referredLong;
         },
         std::int32_t(42)},
        {"null", [](VARIANT& v) { V_VT(&v) = VT_NULL; }, Variant()},
        {"missingArgument",
         [](VARIANT& v) {
             // This error code is how COM marks an optional argument that was left out, so it
             // reads as empty, like VT_NULL.
             V_VT(&v) = VT_ERROR;
             V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
         },
         Variant()},
        {"byte",
         [](VARIANT& v) {
             // A byte is widened to int32, so 200 stays 200.
             V_VT(&v) = VT_UI1;
             V_UI1(&v) = 200;
         },
         std::int32_t(200)},
        {"hugeInteger",
         [](VARIANT& v) {
             // 2 to the power 40 does not fit in int32, so it is read as a double, which holds it
             // exactly.
             V_VT(&v) = VT_I8;
             V_I8(&v) = 1LL << 40;
         },
         double(1LL << 40)},
        {"single",
         [](VARIANT& v) {
             V_VT(&v) = VT_R4;
             V_R4(&v) = 3.0f;
         },
         3.0},
        {"nullString",
         [](VARIANT& v) {
             // By COM convention a null BSTR is a string of length zero, so it reads as an empty
             // string and not as an empty value.
             V_VT(&v) = VT_BSTR;
             V_BSTR(&v) = nullptr;
         },
         u""},
        {"pointFromOne",
         [](VARIANT& v) {
             // The lower bound of 1 must not shift or drop an element: three doubles make a Point
             // wherever the indexes start.
             V_VT(&v) = VT_ARRAY | VT_R8;
             V_ARRAY(&v) = vector(VT_R8, 1, {4, 5, 6});
         },
         Point{4, 5, 6}},
        {"twoDoubles",
         [](VARIANT& v) {
             // Only three doubles make a Point; two stay an array of values.
             V_VT(&v) = VT_ARRAY | VT_R8;
             V_ARRAY(&v) = vector(VT_R8, 0, {4, 5});
         },
         VariantArray{4.0, 5.0}},
        {"pointAsVariants",
         [](VARIANT& v) {
             // Three doubles wrapped in VARIANTs stay a VariantArray when read. They become a
             // Point only when toPoint is asked for, as the next test shows.
             V_VT(&v) = VT_ARRAY | VT_VARIANT;
             V_ARRAY(&v) = vector(VT_VARIANT, 0, {7, 8, 9});
         },
         VariantArray{7.0, 8.0, 9.0}},
    };
}

TEST_P(ComValuesIncoming, Reads)
{
    const Incoming& c = GetParam();
    ComVariant v;
    c.build(*v.get());
    EXPECT_EQ(describe(v.value()), describe(c.expected));
    EXPECT_EQ(v.value(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(OtherForms, ComValuesIncoming, ::testing::ValuesIn(incoming()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComValues, ReadsAPointAsVariantsAsAPoint)
{
    ComVariant v;
    V_VT(v.get()) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(v.get()) = vector(VT_VARIANT, 0, {7, 8, 9});
    EXPECT_EQ(v.value().toPoint(), (Point{7, 8, 9}));
}

TEST(ComValues, RefusesWhatTheModelHasNoValueFor)
{
    ComVariant matrix;
    // Each bound is a count followed by a lower index, giving a 2 by 2 array. Its element type is
    // one that can be read; the second dimension is what must be refused.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    V_VT(matrix.get()) = VT_ARRAY | VT_R8;
    V_ARRAY(matrix.get()) = SafeArrayCreate(VT_R8, 2, bounds);

    ComVariant guid;
    V_VT(guid.get()) = VT_CLSID;

    // Both values are tried even if the first fails, and the VARTYPE in the message tells which
    // one was read.
    for (ComVariant* v : {&matrix, &guid}) {
        try {
            v->value();
            ADD_FAILURE() << "read VARTYPE " << V_VT(v->get());
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.kind(), AutomationError::Kind::TypeMismatch);
        }
    }
}

// An object that came from COM goes back out as the IDispatch it came as; one of ours that
// went out comes back as itself.
TEST(ComValues, PassesObjectsBackAsThemselves)
{
    const DispatchPtr local = std::make_shared<NullObject>();
    ComVariant served{Variant{local}};
    // Borrowed: `served` keeps this pointer alive for the rest of the test.
    IDispatch* dispatch = V_DISPATCH(served.get());

    const DispatchPtr remote = std::make_shared<ComDispatch>(dispatch);
    ComVariant out{Variant{remote}};
    // The pointer must be the same one, not a new COM object wrapped around `remote`. Reading it
    // back then has to give `local`, without either wrapper around it.
    EXPECT_EQ(V_DISPATCH(out.get()), dispatch);
    EXPECT_EQ(out.value().toObject(), local);
}

} // namespace
