#pragma once

#include "cad/Variant.h"

#include <oaidl.h>

namespace ordanex::cad::com {

// The COM form of every automation value, both ways, for the caller's and the server's side:
//   Empty      VT_EMPTY                 Bool        VT_BOOL
//   Int16      VT_I2                    Int32       VT_I4
//   Double     VT_R8                    String      VT_BSTR
//   Point      VT_ARRAY | VT_R8 of 3    Object      VT_DISPATCH
//   Int16Array VT_ARRAY | VT_I2         Array       VT_ARRAY | VT_VARIANT
// An object crosses as itself: one that came from COM goes back as the IDispatch it came as,
// any other is served by a ComObject, which turns back into the object it serves.

// Writes `value` into `out`, which holds nothing (VariantInit) and the caller clears.
void toVARIANT(const Variant& value, VARIANT& out);
// Reads a VARIANT, through a reference too. Other numeric types become Int32 when whole and in
// range, otherwise Double; a missing optional argument and VT_NULL become Empty; an array of
// doubles other than three long becomes an Array. Anything else fails as a type mismatch.
Variant fromVARIANT(const VARIANT& value);

// A VARIANT that clears itself.
class ComVariant {
public:
    ComVariant() { VariantInit(&v_); }
    explicit ComVariant(const Variant& value) : ComVariant() { toVARIANT(value, v_); }
    ~ComVariant() { VariantClear(&v_); }
    ComVariant(const ComVariant&) = delete;
    ComVariant& operator=(const ComVariant&) = delete;

    VARIANT* get() { return &v_; }
    const VARIANT& operator*() const { return v_; }
    Variant value() const { return fromVARIANT(v_); }

private:
    VARIANT v_;
};

// A BSTR from UTF-16 text and back; the caller frees the BSTR.
BSTR toBSTR(std::u16string_view text);
std::u16string fromBSTR(BSTR text);

} // namespace ordanex::cad::com
