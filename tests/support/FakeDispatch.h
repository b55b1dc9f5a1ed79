#pragma once

#include "cad/ApplicationLocator.h"
#include "cad/AutomationError.h"
#include "cad/CadConnection.h"
#include "cad/CadInterface.h"
#include "cad/Dispatch.h"

#include <QString>
#include <QStringList>

#include <concepts>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A scriptable stand-in for the CAD application's objects. Every call is journaled as one line:
//   app.ActiveDocument                      property get
//   ent.TextString = "M6"                   property put
//   util.GetPoint(empty, "prompt")          method, with its arguments as passed
// Members answer what was programmed for them, in order (the last answer stays); a member with
// no answer returns empty, and a property that was put answers its new value.
namespace fake {

// The native id of the fake CAD window.
constexpr ordanex::cad::WindowId CadWindow = 4242;

class FakeObject;
using FakeObjectPtr = std::shared_ptr<FakeObject>;

// One answer of a member: its result, values written back into by-reference arguments (out
// parameters), or a failure.
struct Reply {
    Reply() = default;
    template <class T>
    requires std::constructible_from<ordanex::cad::Variant, T> Reply(T&& value) : result(std::forward<T>(value)) {}

    // Writes `value` into argument `index` (from 0) before returning.
    template <class T>
    requires std::constructible_from<ordanex::cad::Variant, T> Reply& write(int index, T&& value)
    {
        writes.emplace_back(index, ordanex::cad::Variant(std::forward<T>(value)));
        return *this;
    }

    ordanex::cad::Variant result;
    std::vector<std::pair<int, ordanex::cad::Variant>> writes;
    std::optional<std::string> failure;
    ordanex::cad::AutomationError::Kind failureKind = ordanex::cad::AutomationError::Kind::Failed;
};

// A call that fails, as a cancelled pick does.
Reply fail(std::string text = "キャンセルされました",
           ordanex::cad::AutomationError::Kind kind = ordanex::cad::AutomationError::Kind::Failed);
// A reply that only writes out parameters: out(0, entity).write(1, point).
template <class T>
requires std::constructible_from<ordanex::cad::Variant, T> Reply out(int index, T&& value)
{
    return std::move(Reply().write(index, std::forward<T>(value)));
}

struct Call {
    QString object;
    QString member;
    ordanex::cad::InvokeKind kind;
    ordanex::cad::VariantArray args;
};

// What the objects of one fake share: the journal and the structured calls.
struct Record {
    QStringList journal;
    std::vector<Call> calls;
};

class FakeObject : public ordanex::cad::Dispatch {
public:
    FakeObject(std::shared_ptr<Record> record, QString name);

    const QString& name() const { return name_; }

    // Appends answers of `member`, used in order; the last one repeats.
    FakeObject& answer(const std::u16string& member, Reply reply);
    template <class... R>
    FakeObject& answers(const std::u16string& member, R&&... replies)
    {
        (answer(member, Reply(std::forward<R>(replies))), ...);
        return *this;
    }
    // Drops the answers of `member` not yet used, to program new ones.
    FakeObject& forget(const std::u16string& member);
    // The value last put into a property; empty when none was.
    ordanex::cad::Variant value(const std::u16string& member) const;

    ordanex::cad::Variant invoke(std::u16string_view member, ordanex::cad::InvokeKind kind,
                                 ordanex::cad::VariantArray& args) override;

private:
    std::shared_ptr<Record> record_;
    QString name_;
    std::map<std::u16string, std::deque<Reply>, std::less<>> replies_;
    std::map<std::u16string, ordanex::cad::Variant, std::less<>> values_;
};

// The usual graph: app (ActiveDocument = doc, HWND = CadWindow), doc (Utility = util,
// ModelSpace = ms, ActiveSelectionSet = ss); more objects on demand.
class FakeCad {
public:
    FakeCad();

    FakeObjectPtr object(const QString& name);
    // An entity whose EntityName answers `entityName`.
    FakeObjectPtr entity(const QString& name, const std::u16string& entityName = u"AcDbText");

    QStringList& journal() { return record_->journal; }
    const std::vector<Call>& calls() const { return record_->calls; }

    FakeObjectPtr app;
    FakeObjectPtr doc;
    FakeObjectPtr util;
    FakeObjectPtr ms;
    FakeObjectPtr ss;

private:
    std::shared_ptr<Record> record_;
};

// One argument or result as the journal writes it; objects of a fake by their names.
QString toText(const ordanex::cad::Variant& v);

// The lines of `journal` that start with one of `prefixes` ("doc.", "win.keyDown").
QStringList only(const QStringList& journal, const QStringList& prefixes);
// The lines that start with none of them.
QStringList without(const QStringList& journal, const QStringList& prefixes);

// A class registry and table of running objects with one CAD application in it.
class FakeApplicationLocator : public ordanex::cad::ApplicationLocator {
public:
    static constexpr const char* CadClass = "c0ffee00-0000-4000-8000-000000000001";
    std::map<std::u16string, ordanex::cad::ClassId, std::less<>> registered{
        {std::u16string(ordanex::cad::DefaultProgID), CadClass}};
    std::set<ordanex::cad::ClassId> running{CadClass};
    ordanex::cad::DispatchPtr application;
    // When set, activeObject fails as a server that ended meanwhile does.
    bool vanished = false;
    int lookups = 0;

    std::optional<ordanex::cad::ClassId> classIdFromProgId(std::u16string_view progId) override;
    bool isRunning(const ordanex::cad::ClassId& classId) override;
    ordanex::cad::DispatchPtr activeObject(const ordanex::cad::ClassId& classId) override;
};

} // namespace fake
