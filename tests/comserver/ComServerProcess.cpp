/*
 * Starts comserver.exe beside the running test, steers it through a control object and sees to its
 * end. A launch polls until the control object can be reached; after that the small methods pass a
 * member name and arguments to one shared call, which looks the object up afresh through COM.
 * Shutting down asks the server to quit and then goes on to the forced end, which also clears the
 * handles so that a new start is possible. AtNextPrompt acts from a second thread while the test's
 * thread is blocked in a call.
 */
#include "ComServerProcess.h"

#include "cad/AutomationError.h"
#include "cad/Utf.h"
#include "cad/com/ComDispatch.h"

#include <objbase.h>
#include <oleauto.h>

#include <functional>
#include <memory>

using ordanex::cad::AutomationError;
using ordanex::cad::Variant;
using ordanex::cad::VariantArray;

namespace {

// wchar_t holds 16 bits on Windows, so the characters can be read in place. The pointer is good
// only as long as s lives unchanged.
const wchar_t* wide(const std::u16string& s)
{
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

std::wstring serverExecutable()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // Cuts the file name and keeps the last separator. Without a separator npos + 1 is 0, so the
    // bare comserver.exe remains.
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return folder + L"comserver.exe";
}

// Every thread that calls gets an apartment of its own for as long as it runs.
void joinApartment()
{
    // Built the first time a thread comes by and destroyed when that thread ends, which pairs the
    // two COM calls on the same thread.
    thread_local struct Apartment {
        Apartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
        ~Apartment() { CoUninitialize(); }
    } apartment;
}

// The control object of the running server, reached from the calling thread's apartment.
ordanex::cad::DispatchPtr controlObject(const std::u16string& progId)
{
    joinApartment();
    const std::u16string controlProgId = progId + u".Control";
    CLSID clsid;
    // This and the failures below are of one kind, so the loop in start() can take them as not up
    // yet.
    if (FAILED(CLSIDFromProgID(wide(controlProgId), &clsid)))
        throw AutomationError("制御オブジェクトのクラスがありません", AutomationError::Kind::Disconnected);
    IUnknown* object = nullptr;
    if (FAILED(GetActiveObject(clsid, nullptr, &object)) || !object)
        throw AutomationError("サーバーが動いていません", AutomationError::Kind::Disconnected);
    IDispatch* dispatch = nullptr;
    const HRESULT result = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    object->Release();
    if (FAILED(result))
        throw AutomationError("制御オブジェクトに IDispatch がありません", AutomationError::Kind::Disconnected);
    auto control = std::make_shared<ordanex::cad::com::ComDispatch>(dispatch);
    // Gives up the reference from QueryInterface; the wrapper must hold its own for the returned
    // pointer to stay usable.
    dispatch->Release();
    return control;
}

} // namespace

ComServerProcess::ComServerProcess(std::u16string progId) : progId_(std::move(progId))
{}

ComServerProcess::~ComServerProcess()
{
    stop();
}

bool ComServerProcess::start(std::string* error)
{
    // Also fits when no process was created: kill() then finds no process handle and returns.
    auto failed = [&](std::string why) {
        if (error)
            *error = std::move(why);
        kill();
        return false;
    };
    const std::wstring executable = serverExecutable();
    // CreateProcessW may write into the command line, hence a buffer that is not const.
    std::wstring commandLine = L"\"" + executable + L"\" --progid " + wide(progId_);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &process_))
        return failed("comserver.exe cannot be started (error " + std::to_string(GetLastError()) + ")");
    // At best: without the job the server is still ended by stop() and kill().
    job_ = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job_
        && (!SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits)
            || !AssignProcessToJobObject(job_, process_.hProcess))) {
        CloseHandle(job_);
        job_ = nullptr;
    }
    // The process was created suspended so that it is in the job before its first instruction
    // runs.
    ResumeThread(process_.hThread);
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (GetTickCount64() < deadline) {
        if (!running())
            return failed("comserver.exe ended at its start");
        try {
            controlObject(progId_);
            return true;
        } catch (const AutomationError&) {
            Sleep(50);
        }
    }
    return failed("comserver.exe did not come up in 30 s");
}

bool ComServerProcess::running() const
{
    // A process handle is signalled once the process has ended, so a zero wait that times out
    // means it still runs.
    return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

void ComServerProcess::stop()
{
    if (!process_.hProcess)
        return;
    if (running()) {
        try {
            control(u"Quit");
        } catch (const AutomationError&) {
            // Gone already, or past answering: ended below.
        }
        WaitForSingleObject(process_.hProcess, 5000);
    }
    kill();
}

void ComServerProcess::kill()
{
    if (job_) {
        // Closing the last handle of the job ends the server in it; TerminateProcess below serves
        // the case without a job.
        CloseHandle(job_);
        job_ = nullptr;
    }
    if (!process_.hProcess)
        return;
    TerminateProcess(process_.hProcess, 1);
    // TerminateProcess returns before the process is gone, so its end has to be waited for.
    WaitForSingleObject(process_.hProcess, INFINITE);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    // Empty handles make running() false and a second kill() return early.
    process_ = PROCESS_INFORMATION{};
    // The running object table drops the entries of a process that ended a moment later.
    joinApartment();
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(wide(progId_), &clsid)))
        return;
    for (const ULONGLONG deadline = GetTickCount64() + 5000; GetTickCount64() < deadline; Sleep(50)) {
        IUnknown* object = nullptr;
        if (FAILED(GetActiveObject(clsid, nullptr, &object)) || !object)
            return;
        object->Release();
    }
}

Variant ComServerProcess::control(std::u16string_view member, VariantArray args) const
{
    // Looked up for each call, since an interface pointer belongs to the apartment that got it and
    // the call may come from any thread.
    const ordanex::cad::DispatchPtr control = controlObject(progId_);
    return control->invoke(member, ordanex::cad::InvokeKind::Method, args);
}

void ComServerProcess::pickEntity(const std::u16string& handle) const
{
    control(u"PickEntity", {handle});
}
void ComServerProcess::pickPoint(double x, double y, double z) const
{
    control(u"PickPoint", {x, y, z});
}
void ComServerProcess::select(const std::vector<std::u16string>& handles) const
{
    // The handles travel as one array argument, not as one argument each.
    control(u"Select", {Variant(VariantArray(handles.begin(), handles.end()))});
}
void ComServerProcess::cancel() const
{
    control(u"Cancel");
}
void ComServerProcess::nothing() const
{
    control(u"Nothing");
}
void ComServerProcess::miss() const
{
    control(u"Miss");
}

std::u16string ComServerProcess::drawingJson() const
{
    return control(u"Drawing").toString();
}

std::vector<std::u16string> ComServerProcess::prompts() const
{
    std::vector<std::u16string> prompts;
    const Variant shown = control(u"Prompts");
    for (const Variant& p : shown.toArray())
        prompts.push_back(p.toString());
    return prompts;
}

int ComServerProcess::undoGroups() const
{
    return control(u"UndoGroups").toInt();
}
int ComServerProcess::openUndoGroups() const
{
    return control(u"OpenUndoGroups").toInt();
}
void ComServerProcess::undo() const
{
    control(u"Undo");
}
void ComServerProcess::setBusy(unsigned ms) const
{
    control(u"SetBusy", {std::int32_t(ms)});
}
void ComServerProcess::setRejecting(unsigned ms) const
{
    control(u"SetRejecting", {std::int32_t(ms)});
}

void ComServerProcess::refuseCall(const std::u16string& member, unsigned after) const
{
    control(u"RefuseCall", {member, std::int32_t(after)});
}

void ComServerProcess::newDrawing() const
{
    control(u"New");
}
void ComServerProcess::open(const std::u16string& path) const
{
    control(u"Open", {path});
}
void ComServerProcess::save(const std::u16string& path) const
{
    control(u"Save", {path});
}
void ComServerProcess::close() const
{
    control(u"Close");
}
void ComServerProcess::setVariable(const std::u16string& name, const Variant& value) const
{
    control(u"SetVariable", {name, value});
}

std::u16string ComServerProcess::addText(const std::u16string& handle, const std::u16string& text, double x, double y,
                                         double height) const
{
    return control(u"AddText", {handle, text, x, y, height}).toString();
}

// --- AtNextPrompt

AtNextPrompt::AtNextPrompt(const ComServerProcess& server, std::function<void()> act)
    : server_(server), act_(std::move(act)), shown_(server.prompts().size())
{
    // shown_ is counted before the thread exists, so a prompt shown from here on is noticed: with
    // 3 prompts before, it acts at a count of 4, or after 10 s in any case.
    thread_ = CreateThread(
        nullptr, 0,
        [](void* self) -> DWORD {
            auto& me = *static_cast<AtNextPrompt*>(self);
            const ULONGLONG deadline = GetTickCount64() + 10000;
            try {
                while (GetTickCount64() < deadline && me.server_.prompts().size() == me.shown_)
                    Sleep(20);
            } catch (const AutomationError&) {
                // The server went: act all the same.
            }
            try {
                me.act_();
            } catch (const AutomationError&) {
                // What the test checks is the waiting call's outcome.
            }
            return 0;
        },
        this, 0, nullptr);
}

AtNextPrompt::~AtNextPrompt()
{
    // Leaving the scope waits until act_ has run; the thread uses this object until then.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
}
