#pragma once

#include "model/Document.h"
#include "model/InputSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace drawserver {

class ServerObject;

// The server's state beside the drawing: the open document, the prompts shown, the input.
// Reading and writing files is the host's: it opens what it read with open(file, name).
class Session {
public:
    explicit Session(InputSource& input);

    InputSource& input() { return input_; }

    void newDrawing();
    void open(DrawingFile file, std::u16string name);
    void close();
    // None while no drawing is open.
    const std::shared_ptr<Document>& document() const { return document_; }

    void showPrompt(std::u16string text) { prompts_.push_back(std::move(text)); }
    const std::vector<std::u16string>& prompts() const { return prompts_; }

    // The native id of the server's window; 0 while it has none.
    std::uint32_t windowId = 0;

    // The root of the automation objects; everything else is reached from it.
    std::shared_ptr<ServerObject> application();

private:
    InputSource& input_;
    std::shared_ptr<Document> document_;
    std::vector<std::u16string> prompts_;
    int nextDocumentId_ = 1;
};

} // namespace drawserver
