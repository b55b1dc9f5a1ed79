#pragma once

#include "model/Document.h"

#include <QByteArray>

#include <cstddef>
#include <string>
#include <vector>

namespace drawserver::dxf {

// A DXF file as read, kept with its drawing so that saving writes back every group the model does
// not hold and changes only what the session changed.
struct Source final : DrawingSource {
    QByteArray bom;                   // a byte order mark before the first group, if any
    QByteArray bytes;                 // the file after it
    std::vector<std::size_t> records; // where each record (group 0 and what follows) begins
    // For each record, the model's handle of the entity read from it; empty for the others.
    std::vector<std::u16string> handles;
    Drawing original; // the drawing as read, to find what changed
    // For each record, the entity of `original` read from it, or null. `original` never changes,
    // and a drawing that shares an entity with it has not changed that entity.
    std::vector<const Entity*> entities;
    Variables variables;
    std::string version;          // $ACADVER
    std::string codePage;         // $DWGCODEPAGE
    bool hasHandles = false;      // whether the file's entities carry handles (R12 may go without)
    std::uint64_t handleSeed = 0; // the file's $HANDSEED
};

} // namespace drawserver::dxf
