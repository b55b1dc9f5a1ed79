#pragma once

#include "cad/ApplicationLocator.h"

namespace ordanex::cad::com {

// The class registry and the running object table of COM. The thread that makes it joins a
// single-threaded apartment for the locator's life (the one the message filter needs); a thread
// already in one stays in it.
class ComApplicationLocator final : public ApplicationLocator {
public:
    ComApplicationLocator();
    ~ComApplicationLocator() override;
    ComApplicationLocator(const ComApplicationLocator&) = delete;
    ComApplicationLocator& operator=(const ComApplicationLocator&) = delete;

    // The class id as a UUID in lower case without braces.
    std::optional<ClassId> classIdFromProgId(std::u16string_view progId) override;
    bool isRunning(const ClassId& classId) override;
    DispatchPtr activeObject(const ClassId& classId) override;

private:
    bool joined_ = false;
};

} // namespace ordanex::cad::com
