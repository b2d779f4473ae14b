// Parsing a dimension text into the unit text of the model's unit system.

#include "tnwcommon/units/unitsparser.h"

#include "rt/listio.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"

namespace tnw::unitsparsermod {

void setbaseunits(int code) {
    static constexpr const char* length[] = {"m", "m", "m", "m", "m", "cm", "cm", "cm", "cm", "cm"};
    static constexpr const char* time[] = {"s", "min", "h", "d", "y", "s", "min", "d", "h", "y"};
    if (code < 0 || code > 9) fatalerror("setBaseUnits: unknown unit system");
    lengthbase = length[code];
    timebase = time[code];
}

void settempunitstoc() {
    tempbase = "deg C";
}
void settempunitstok() {
    tempbase = "K";
}

std::string getderivedunit(std::string_view text) {
    const std::string s = rt::rtrim(text);
    if (s.size() == 1) {
        switch (s[0]) {
            case 'L':
            case 'l':
                return rt::rtrim(lengthbase);
            case 'M':
            case 'm':
                return rt::rtrim(massbase);
            case 'T':
            case 't':
                return rt::rtrim(timebase);
            case 'K':
            case 'k':
                return rt::rtrim(tempbase);
            case 'N':
            case 'n':
                return rt::rtrim(amountbase);
            default:
                break;
        }
    } else if (s.size() == 2 && s[0] == '\\') {
        // The escape prints a letter that would otherwise become a symbol.
        switch (s[1]) {
            case 'L':
            case 'l':
            case 'M':
            case 'm':
            case 'T':
            case 't':
            case 'K':
            case 'k':
            case 'N':
            case 'n':
                return s.substr(1);
            default:
                break;
        }
    }
    return s;
}

void parseunitsappend(std::string_view token, std::string& result) {
    const std::size_t caret = token.find('^');
    if (caret != std::string_view::npos && caret + 1 < token.size()) {
        const std::string_view power = token.substr(caret + 1);
        float p = 0.0f;
        // Dimension texts are fixed texts of the program, so a power that is not a number is a
        // fault of the program rather than of the input.
        if (rt::read_list_text(power, p) != 0)
            fatalerror("parseUnits: invalid power in unit text: " + std::string(token));
        if (p == 0.0f) return;
        result += ' ';
        result += getderivedunit(token.substr(0, caret));
        if (p != 1.0f) {
            result += '^';
            result += power;  // as written, so "2.50" stays "2.50"
        }
        return;
    }
    std::string_view symbol = token;
    if (caret != std::string_view::npos) symbol = token.substr(0, caret);
    result += ' ';
    result += getderivedunit(symbol);
}

std::string parseunits(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t') s += c;
    if (s.empty()) return {};
    if (s == "1") return "(-)";

    // Factors are separated by "*"; a run of "*" separates like one.
    std::string acc;
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t star = s.find('*', pos);
        if (star == std::string::npos) star = s.size();
        parseunitsappend(std::string_view(s).substr(pos, star - pos), acc);
        pos = s.find_first_not_of('*', star);
        if (pos == std::string::npos) break;
    }
    const std::size_t first = acc.find_first_not_of(' ');
    if (first == std::string::npos) return "(-)";
    return "(" + acc.substr(first) + ")";
}

}  // namespace tnw::unitsparsermod
