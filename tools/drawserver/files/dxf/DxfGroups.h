#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drawserver::dxf {

// Throws ordanex::cad::AutomationError with the text.
[[noreturn]] void fail(const QString& text);

std::string_view trimmed(std::string_view s);
bool isDoubleCode(int code);
bool isIntegerCode(int code);

// Checks the group structure of an ASCII DXF file before anything reads it: codes are integers,
// numeric groups hold numbers, the file ends with EOF. Returns where each record (a group 0 and
// the groups up to the next) begins, the EOF record last; the bytes before the first record are
// comments. Fails naming the line at fault.
struct Records {
    std::vector<std::size_t> starts;
    std::uint64_t highestHandle = 0; // of entities, table entries and objects alike
};
Records checkGroups(const QByteArray& dxf);

// One group of a record: where its code line begins and where the line after its value begins.
struct Group {
    int code = 0;
    std::string_view value; // without the line break
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Numbers of groups checkGroups has found well formed; a decimal comma counts as a point.
double realValue(std::string_view value);
int integerValue(std::string_view value);

// The groups of text[begin, end), which checkGroups has found well formed.
std::vector<Group> groupsOf(std::string_view text, std::size_t begin, std::size_t end);
// The same into `groups`, whose room is reused from one record to the next.
void groupsOf(std::string_view text, std::size_t begin, std::size_t end, std::vector<Group>& groups);

} // namespace drawserver::dxf
