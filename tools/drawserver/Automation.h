#pragma once

#include "DrawingJson.h"
#include "InputSource.h"
#include "cad/Dispatch.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace drawserver {

// An open drawing with its variables, its selection set and its undo groups.
class Document {
public:
    Document(int id, QString name, DrawingFile file);

    const int id;
    const QString name;
    Drawing drawing;
    Variables variables;
    QStringList selection; // handles, in the order selected

    // Marks do not nest: a start while a group is open closes that group and opens another.
    void startUndoMark();
    void endUndoMark();
    // Restores the drawing as it was when the last closed group began, and drops that group.
    void undo();
    int undoGroups() const { return int(closedGroups_.size()); }
    int openUndoGroups() const { return groupOpen_ ? 1 : 0; }

private:
    std::vector<Drawing> closedGroups_;
    Drawing groupStart_;
    bool groupOpen_ = false;
};

class ServerObject;

// The server's state beside the drawing: the open document, the prompts shown, the input.
class Session {
public:
    explicit Session(InputSource& input);

    InputSource& input() { return input_; }

    void newDrawing();
    // Opens a DXF or JSON drawing (by the extension); on failure the drawing open before stays open.
    void open(const QString& path);
    // Saves the open drawing in the format of the extension; fails while no drawing is open.
    void save(const QString& path) const;
    void open(DrawingFile file, const QString& name);
    void close();
    // None while no drawing is open.
    const std::shared_ptr<Document>& document() const { return document_; }

    void showPrompt(const QString& text) { prompts_.append(text); }
    const QStringList& prompts() const { return prompts_; }

    // The native id of the server's window; 0 while it has none.
    quint32 windowId = 0;

    std::shared_ptr<ServerObject> application();
    // The object a bus path names; none for a path that names nothing now (a closed document's).
    std::shared_ptr<ServerObject> objectAt(const QString& path);

private:
    InputSource& input_;
    std::shared_ptr<Document> document_;
    QStringList prompts_;
    int nextDocumentId_ = 1;
};

// What a call ended with: a result and the arguments as the callee left them, or an error.
struct Outcome {
    cad::Variant result;
    cad::VariantArray args;
    std::exception_ptr error;
};

// One incoming call as a member implementation sees it.
struct Call {
    QString member; // upper case: members are found without regard to case
    cad::InvokeKind kind = cad::InvokeKind::Method;
    cad::VariantArray args;
    QString caller; // a bus name; empty in-process
    bool mustAnswerNow = false;
    bool deferred = false;
    std::function<void(Outcome)> done;

    bool method(const char* name) const;
    // A property get; a get may also be made as a method call without arguments.
    bool get(const char* name) const;
    bool put(const char* name) const;
    // Argument i, or Empty when it was not passed.
    const cad::Variant& arg(std::size_t i) const;
    const cad::Variant& required(std::size_t i) const;
};

// An automation object of the server. A call answers at once, or later when it waits for the
// operator; the bus serves `invokeAsync`, in-process users may call `invoke`, which fails for a
// prompt that has no answer at hand.
class ServerObject : public cad::Dispatch, public std::enable_shared_from_this<ServerObject> {
public:
    using Done = std::function<void(Outcome)>;

    explicit ServerObject(Session& session) : session_(session) {}
    virtual QString path() const = 0;

    // `caller` names who waits, so that its prompts can be dropped when it goes.
    void invokeAsync(QStringView member, cad::InvokeKind kind, cad::VariantArray args, Done done,
                     const QString& caller = {});
    cad::Variant invoke(std::u16string_view member, cad::InvokeKind kind, cad::VariantArray& args) override;

protected:
    virtual cad::Variant call(Call& c) = 0;

    // Builds the result from the operator's answer; it may write the arguments. The object
    // stays alive until the answer comes.
    using Finish = std::function<cad::Variant(const PickAnswer&, cad::VariantArray& args)>;
    cad::Variant awaitAnswer(Call& c, const PickRequest& request, Finish finish);

    Session& session_;
};

} // namespace drawserver
