#pragma once

#include "cad/AutomationError.h"

#include <oaidl.h>

#include <exception>
#include <string>

namespace ordanex::cad::com {

// The error of a failed COM call. `call` names the member for the operator's message; the
// text of an exception the server raised (EXCEPINFO, whose strings this frees) is the message.
AutomationError errorFromHRESULT(HRESULT result, const std::string& call, EXCEPINFO* exception = nullptr);

// How an object served over COM reports a failure: DISP_E_MEMBERNOTFOUND for an unknown
// member, otherwise DISP_E_EXCEPTION with the text in `exception` (the failure's own HRESULT
// when there is no EXCEPINFO to fill).
HRESULT reportError(const std::exception& error, EXCEPINFO* exception);

} // namespace ordanex::cad::com
