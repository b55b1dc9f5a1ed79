#pragma once

#include "cad/Dispatch.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The COM stand-in of the CAD application as a test's peer: comserver.exe (beside the test)
// started with a ProgID; `start` returns once its objects are in the running object table. The
// control calls throw ordanex::cad::AutomationError with the server's message when they fail; they may
// be made from any thread, for example to answer a prompt while the test's thread waits in a call.
class ComServerProcess {
public:
    explicit ComServerProcess(std::u16string progId);
    ~ComServerProcess();
    ComServerProcess(const ComServerProcess&) = delete;
    ComServerProcess& operator=(const ComServerProcess&) = delete;

    // False with the reason in `error` when the server exits or does not come up in 30 s.
    bool start(std::string* error = nullptr);
    // Ends the server, politely first.
    void stop();
    // Ends the server at once, as a crash would, and waits until it is gone, from the running
    // object table too.
    void kill();
    bool running() const;

    const std::u16string& progId() const { return progId_; }

    // Answers queued for the coming prompts, in order.
    void pickEntity(const std::u16string& handle) const;
    void pickPoint(double x, double y, double z = 0) const;
    void select(const std::vector<std::u16string>& handles) const;
    void cancel() const;
    void nothing() const;
    void miss() const;

    // The drawing as JSON (tools/drawserver/README.md); fails in the server built without Qt.
    std::u16string drawingJson() const;
    std::vector<std::u16string> prompts() const;
    int undoGroups() const;
    int openUndoGroups() const;
    void undo() const;
    void setBusy(unsigned ms) const;
    void setRejecting(unsigned ms) const;
    // Of the coming calls of `member`, the one after `after` served ones fails as a refused value.
    void refuseCall(const std::u16string& member, unsigned after) const;
    // A new, empty drawing; a text with the given handle in it.
    void newDrawing() const;
    void open(const std::u16string& path) const;
    void save(const std::u16string& path) const;
    void close() const;
    void setVariable(const std::u16string& name, const ordanex::cad::Variant& value) const;
    std::u16string addText(const std::u16string& handle, const std::u16string& text, double x, double y,
                           double height) const;

    ordanex::cad::Variant control(std::u16string_view member, ordanex::cad::VariantArray args = {}) const;

private:
    std::u16string progId_;
    PROCESS_INFORMATION process_{};
    // Ends the server with the test, also when the test itself is ended or crashes.
    HANDLE job_ = nullptr;
};

// Runs `act` on a thread of its own (in an apartment of its own) once the server has shown one
// more prompt than now, while the test's thread waits inside a call.
class AtNextPrompt {
public:
    AtNextPrompt(const ComServerProcess& server, std::function<void()> act);
    ~AtNextPrompt();

private:
    HANDLE thread_ = nullptr;
    const ComServerProcess& server_;
    std::function<void()> act_;
    std::size_t shown_;
};
