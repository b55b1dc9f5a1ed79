#pragma once

// Names shared by the bus transport and the drawing server. docs/bus-protocol.md describes them.
namespace ordanex::cad::busnames {

inline constexpr char DispatchInterface[] = "org.ordanex.Automation.Dispatch";
inline constexpr char InvokeMember[] = "Invoke";
inline constexpr char InvokeSignature[] = "suav";
inline constexpr char ApplicationPath[] = "/Application";

inline constexpr char ErrorRetryLater[] = "org.ordanex.Automation.Error.RetryLater";
inline constexpr char ErrorRejected[] = "org.ordanex.Automation.Error.Rejected";
inline constexpr char ErrorFailed[] = "org.ordanex.Automation.Error.Failed";
inline constexpr char ErrorUnknownMember[] = "org.ordanex.Automation.Error.UnknownMember";
inline constexpr char ErrorTypeMismatch[] = "org.ordanex.Automation.Error.TypeMismatch";

// Followed by the class id as 32 lower-case hex digits.
inline constexpr char RunningNamePrefix[] = "org.ordanex.Running.C";

inline constexpr char ControlPath[] = "/Control";
inline constexpr char ControlInterface[] = "org.ordanex.DrawServer.Control";
inline constexpr char ControlError[] = "org.ordanex.DrawServer.Error";

} // namespace ordanex::cad::busnames
