/*
 * Translates failures between COM's HRESULTs and AutomationError, in both directions. On the
 * calling side errorFromHRESULT sorts a result into a kind through kindOf, or takes the server's
 * own text and code out of the EXCEPINFO. On the serving side reportError goes the other way
 * through resultOf. The two tables agree: a code chosen by resultOf is read back by kindOf as the
 * same kind.
 */
#include "cad/com/ComErrors.h"

#include "cad/Utf.h"
#include "cad/com/ComValues.h"

#include <cstdio>

namespace ordanex::cad::com {

namespace {

using Kind = AutomationError::Kind;

std::string hex(HRESULT result)
{
    // Room for a 64-bit long as well: 16 digits, the prefix and the terminator take 19 characters.
    char text[24];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
    return text;
}

bool isVanishedServer(HRESULT result)
{
    switch (result) {
    case RPC_E_DISCONNECTED:
    case RPC_E_SERVER_DIED:
    case RPC_E_SERVER_DIED_DNE:
    case CO_E_OBJNOTCONNECTED:
    case HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE):
    case HRESULT_FROM_WIN32(RPC_S_CALL_FAILED):
    case HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE):
        return true;
    default:
        return false;
    }
}

Kind kindOf(HRESULT result)
{
    switch (result) {
    case RPC_E_SERVERCALL_RETRYLATER:
        return Kind::RetryLater;
    case RPC_E_SERVERCALL_REJECTED:
    case RPC_E_CALL_REJECTED:
        return Kind::Rejected;
    case DISP_E_UNKNOWNNAME:
    case DISP_E_MEMBERNOTFOUND:
        return Kind::UnknownMember;
    case DISP_E_TYPEMISMATCH:
    case DISP_E_BADVARTYPE:
        return Kind::TypeMismatch;
    default:
        return isVanishedServer(result) ? Kind::Disconnected : Kind::Failed;
    }
}

HRESULT resultOf(Kind kind)
{
    switch (kind) {
    case Kind::RetryLater:
        return RPC_E_SERVERCALL_RETRYLATER;
    case Kind::Rejected:
        return RPC_E_SERVERCALL_REJECTED;
    case Kind::UnknownMember:
        return DISP_E_MEMBERNOTFOUND;
    case Kind::TypeMismatch:
        return DISP_E_TYPEMISMATCH;
    case Kind::Disconnected:
        return RPC_E_DISCONNECTED;
    case Kind::Failed:
        break;
    }
    return E_FAIL;
}

AutomationError raisedError(const std::string& call, EXCEPINFO& exception)
{
    // A server may put off filling in the strings until they are wanted, so this has to run before
    // the description is read.
    if (exception.pfnDeferredFillIn)
        exception.pfnDeferredFillIn(&exception);
    const std::u16string text = fromBSTR(exception.bstrDescription);
    // A server sets scode or wCode, not both. A wCode such as 1001 matches no case in kindOf and
    // so becomes Failed.
    const HRESULT code = exception.scode ? exception.scode : HRESULT(exception.wCode);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    // The description was copied above; with null pointers left behind, a second SysFreeString by
    // the owner of the EXCEPINFO does nothing.
    exception.bstrSource = exception.bstrDescription = exception.bstrHelpFile = nullptr;
    const Kind kind = code ? kindOf(code) : Kind::Failed;
    if (text.empty())
        return AutomationError(call + " が失敗しました", kind);
    return AutomationError(toUtf8(text), kind);
}

} // namespace

AutomationError errorFromHRESULT(HRESULT result, const std::string& call, EXCEPINFO* exception)
{
    // DISP_E_EXCEPTION without an EXCEPINFO goes on to the switch, where it counts as Failed and
    // is shown by its number.
    if (result == DISP_E_EXCEPTION && exception)
        return raisedError(call, *exception);
    switch (kindOf(result)) {
    case Kind::RetryLater:
        return AutomationError("CAD アプリケーションがビジー状態のため " + call + " が受け付けられませんでした",
                               Kind::RetryLater);
    case Kind::Rejected:
        return AutomationError("CAD アプリケーションが " + call + " を拒否しました", Kind::Rejected);
    case Kind::UnknownMember:
        return AutomationError("CAD アプリケーションに " + call + " というメンバーはありません", Kind::UnknownMember);
    case Kind::TypeMismatch:
        return AutomationError(call + " の引数の型が合いません", Kind::TypeMismatch);
    case Kind::Disconnected:
        return AutomationError("CAD アプリケーションとの接続が失われました。", Kind::Disconnected);
    case Kind::Failed:
        break;
    }
    return AutomationError("CAD アプリケーションの " + call + " が失敗しました。(" + hex(result) + ")");
}

HRESULT reportError(const std::exception& error, EXCEPINFO* exception)
{
    const auto* automation = dynamic_cast<const AutomationError*>(&error);
    const HRESULT code = automation ? resultOf(automation->kind()) : E_FAIL;
    if (code == DISP_E_MEMBERNOTFOUND || !exception)
        return code;
    *exception = EXCEPINFO{};
    // raisedError on the calling side gets the kind back from this code: Disconnected leaves as
    // RPC_E_DISCONNECTED and returns as Disconnected.
    exception->scode = code;
    try {
        exception->bstrDescription = toBSTR(fromUtf8(error.what()));
    } catch (const std::exception&) {
        // Out of memory for the text: the code alone still tells the kind of failure.
    }
    return DISP_E_EXCEPTION;
}

} // namespace ordanex::cad::com
