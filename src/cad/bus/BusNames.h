#pragma once

// Names shared by the bus transport and the drawing server. docs/bus-protocol.md describes them.
namespace ordanex::cad {

inline constexpr char BusDispatchInterface[] = "org.ordanex.Automation.Dispatch";
inline constexpr char BusInvokeMember[] = "Invoke";
inline constexpr char BusInvokeSignature[] = "suav";
inline constexpr char BusApplicationPath[] = "/Application";

inline constexpr char BusErrorRetryLater[] = "org.ordanex.Automation.Error.RetryLater";
inline constexpr char BusErrorRejected[] = "org.ordanex.Automation.Error.Rejected";
inline constexpr char BusErrorFailed[] = "org.ordanex.Automation.Error.Failed";
inline constexpr char BusErrorUnknownMember[] = "org.ordanex.Automation.Error.UnknownMember";
inline constexpr char BusErrorTypeMismatch[] = "org.ordanex.Automation.Error.TypeMismatch";

// Followed by the class id as 32 lower-case hex digits.
inline constexpr char BusRunningNamePrefix[] = "org.ordanex.Running.C";

inline constexpr char BusControlPath[] = "/Control";
inline constexpr char BusControlInterface[] = "org.ordanex.DrawServer.Control";
inline constexpr char BusControlError[] = "org.ordanex.DrawServer.Error";

} // namespace ordanex::cad
