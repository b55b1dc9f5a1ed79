#pragma once

#include "cad/Dispatch.h"

#include <optional>
#include <string>
#include <string_view>

namespace ordanex::cad {

// A class id as text: a UUID in lower case with hyphens.
using ClassId = std::string;

// Finds the running CAD application through the platform's class registry and table of running
// objects: COM on Windows, the bus on Linux.
class ApplicationLocator {
public:
    virtual ~ApplicationLocator() = default;

    // The class registered for a ProgID; none for an invalid, empty or unregistered one.
    virtual std::optional<ClassId> classIdFromProgId(std::u16string_view progId) = 0;
    // Whether an instance of the class is running now.
    virtual bool isRunning(const ClassId& classId) = 0;
    // The application object of the running instance; AutomationError when there is none.
    virtual DispatchPtr activeObject(const ClassId& classId) = 0;
};

} // namespace ordanex::cad
