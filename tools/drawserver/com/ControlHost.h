#pragma once

#include "HostedObject.h"
#include "model/Control.h"

#include <memory>

namespace comserver {

// What the COM server adds to the control commands: `Quit` ends its message loop. Drawing files
// are the bus server's (ControlHostFiles.cpp, with Qt Core); the build without Qt has none, so
// there `Drawing`, `Open` and `Save` fail with a reason (ControlHostNoFiles.cpp).
class ControlHost final : public drawserver::ControlHost {
public:
    ControlHost(std::shared_ptr<Host> host, std::function<void()> quit) : host_(std::move(host)), quit_(std::move(quit))
    {}

    std::u16string drawingJson(const drawserver::Document& document) override;
    void open(drawserver::Session& session, const std::u16string& path) override;
    void save(const drawserver::Session& session, const std::u16string& path) override;
    void quit() override;
    void drawingChanged() override
    {
        if (host_->changed)
            host_->changed();
    }

private:
    std::shared_ptr<Host> host_;
    std::function<void()> quit_;
};

} // namespace comserver
