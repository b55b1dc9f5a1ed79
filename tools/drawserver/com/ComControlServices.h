#pragma once

#include "ServedObject.h"
#include "model/Control.h"

#include <memory>

namespace comserver {

// What the COM server adds to the control commands: `Quit` ends its message loop. Drawing files
// are the bus server's (ComControlServicesFiles.cpp, with Qt Core); the build without Qt has none, so
// there `Drawing`, `Open` and `Save` fail with a reason (ComControlServicesNoFiles.cpp).
class ComControlServices final : public drawserver::ControlServices {
public:
    ComControlServices(std::shared_ptr<ServerState> state, std::function<void()> quit)
        : state_(std::move(state)), quit_(std::move(quit))
    {}

    std::u16string drawingJson(const drawserver::Document& document) override;
    void open(drawserver::Session& session, const std::u16string& path) override;
    void save(const drawserver::Session& session, const std::u16string& path) override;
    void quit() override;
    void drawingChanged() override
    {
        if (state_->changed)
            state_->changed();
    }

private:
    std::shared_ptr<ServerState> state_;
    std::function<void()> quit_;
};

} // namespace comserver
