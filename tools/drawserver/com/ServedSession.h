#pragma once

#include "ComControlServices.h"
#include "RunningObjects.h"
#include "ServedObject.h"
#include "model/Control.h"
#include "model/InputSource.h"
#include "model/Session.h"

#include <objidl.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace comserver {

// Letters and digits of ASCII and dots, a letter first, at most 39 characters: the name becomes
// a registry key, so nothing else may reach it.
bool isValidProgId(std::u16string_view name);
// Whether a server of the ProgID's class is in the running object table.
bool isRunning(std::u16string_view progId);

// A session served over COM as long as this lives: the application object in the running object
// table under the class of its ProgID, the control object for tests under "<ProgID>.Control",
// every call through the server's message filter. `quit` ends the program's message loop;
// `changed` follows every answered call and every change through the control object.
class ServedSession {
public:
    ServedSession(drawserver::Session& session, drawserver::ScriptedInput& input, const std::u16string& progId,
                  std::function<void()> quit, std::function<void()> changed = {});
    ~ServedSession();
    ServedSession(const ServedSession&) = delete;
    ServedSession& operator=(const ServedSession&) = delete;

    // S_OK, or why the objects could not be registered.
    HRESULT status() const;

private:
    std::shared_ptr<ServerState> state_;
    ComControlServices controlServices_;
    drawserver::Control commands_;
    IDispatch* application_ = nullptr;
    IDispatch* control_ = nullptr;
    ServerMessageFilter filter_;
    IMessageFilter* previousFilter_ = nullptr;
    std::unique_ptr<RunningObject> runningApplication_;
    std::unique_ptr<RunningObject> runningControl_;
};

} // namespace comserver
