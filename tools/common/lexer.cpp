/*
 * Turns source text into a forest of lines, where a deeper indent makes a line the child of the
 * nearest shallower line above it. parse_lines cuts the text into lines, sets aside blank, comment
 * and | lines, and passes the rest to tokenize, which chooses each token by its first character. A
 * stack of open lines supplies the parent. The first error ends the work with a SourceError
 * carrying line and column.
 */
#include "tools/common/lexer.h"

#include "tools/common/source_text.h"

#include <cctype>
#include <cstring>

namespace kuvix::tools {

namespace {

bool word_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
// strchr also finds the terminating zero of its string, so a zero character has to be ruled out
// first.
bool op_char(char c) {
    return c != '\0' && std::strchr("+-*/=<>", c) != nullptr;
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends the tokens of one line to out. The order of the tests matters: a minus before a digit
// must be tried as a number before it can be taken as an operator. Spaces separate tokens and are
// otherwise dropped.
void tokenize(const std::string& s, int line_no, size_t start, std::vector<Token>& out) {
    size_t i = start;
    // Columns count bytes from 1 at the start of the line, indentation included.
    auto col = [&](size_t at) { return static_cast<int>(at) + 1; };
    while (i < s.size()) {
        char c = s[i];
        if (c == ' ') {
            ++i;
            continue;
        }
        // Reached outside texts and comments; a tab inside either of them is accepted.
        if (c == '\t') throw SourceError(line_no, col(i), "tab character: indent and separate with spaces");
        Token t;
        t.line = line_no;
        t.column = col(i);
        if (c == '#') {
            // A # directly before a digit or a minus and digit is an element id, so #12 and #-3
            // are tokens while "# 12" is a comment. A comment that begins with a number therefore
            // needs the space.
            bool minus =
                i + 2 < s.size() && s[i + 1] == '-' && std::isdigit(static_cast<unsigned char>(s[i + 2]));
            if (minus || (i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
                size_t j = i + (minus ? 2 : 1);
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
                t.kind = Token::ID;
                t.text = s.substr(i + 1, j - i - 1);
                t.end_column = col(j);
                out.push_back(t);
                i = j;
                continue;
            }
            return; // comment to the end of the line
        }
        if (c == '"') {
            t.kind = Token::STRING;
            size_t j = i + 1;
            std::string piece;
            // Closes the current piece under the given raw mark; an empty piece is not stored, so
            // "" yields a STRING without parts.
            auto flush = [&](bool raw) {
                if (!piece.empty()) t.parts.emplace_back(raw, piece);
                piece.clear();
            };
            bool closed = false;
            while (j < s.size()) {
                char d = s[j];
                if (d == '"') {
                    closed = true;
                    ++j;
                    break;
                }
                if (d == '\\') {
                    // A backslash at the end of the line leaves closed false and ends in the error
                    // for an unclosed text.
                    if (j + 1 >= s.size()) break;
                    char e = s[j + 1];
                    j += 2;
                    switch (e) {
                    case 'n': piece += '\n'; break;
                    case 'r': piece += '\r'; break;
                    case 't': piece += '\t'; break;
                    case '\\': piece += '\\'; break;
                    case '"': piece += '"'; break;
                    case 'x': {
                        int h1 = j < s.size() ? hex(s[j]) : -1, h2 = j + 1 < s.size() ? hex(s[j + 1]) : -1;
                        if (h1 < 0 || h2 < 0)
                            throw SourceError(line_no, col(j - 2), "\\x must be followed by two hex digits");
                        // The byte gets a raw piece of its own, apart from the text around it:
                        // "a\x41b" gives (false, a), (true, A), (false, b).
                        flush(false);
                        piece += static_cast<char>(h1 * 16 + h2);
                        flush(true);
                        j += 2;
                        break;
                    }
                    default: throw SourceError(line_no, col(j - 2), std::string("unknown escape \\") + e);
                    }
                    continue;
                }
                piece += d;
                ++j;
            }
            if (!closed) throw SourceError(line_no, t.column, "text not closed by \"");
            flush(false);
            t.end_column = col(j);
            out.push_back(t);
            i = j;
            continue;
        }
        if (c == '@') {
            size_t j = i + 1;
            // @name, or @g:N with N possibly negative (a raw reference to any index)
            while (j < s.size() && (word_char(s[j]) || s[j] == ':' || (s[j] == '-' && s[j - 1] == ':'))) ++j;
            if (j == i + 1) throw SourceError(line_no, t.column, "@ must be followed by a name");
            t.kind = Token::REF;
            t.text = s.substr(i + 1, j - i - 1);
            t.end_column = col(j);
            out.push_back(t);
            i = j;
            continue;
        }
        const char* single = "()[]{}";
        if (std::strchr(single, c)) {
            static const Token::Kind kinds[] = {Token::LPAREN,   Token::RPAREN, Token::LBRACKET,
                                                Token::RBRACKET, Token::LBRACE, Token::RBRACE};
            t.kind = kinds[std::strchr(single, c) - single];
            t.end_column = col(i + 1);
            out.push_back(t);
            ++i;
            continue;
        }
        bool digit = std::isdigit(static_cast<unsigned char>(c));
        // The minus belongs to the number whatever stands before it: "a-1" and "a -1" both give a
        // and -1, while "a - 1" gives three tokens.
        bool neg_digit = c == '-' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]));
        if (digit || neg_digit) {
            size_t j = i + 1;
            // Takes the widest run that could be a number and leaves its validity unchecked. A
            // sign continues it just after e, E or a colon, so 1e-5 and 2:-1 are one token each,
            // but 1-2 splits into 1 and -2.
            while (
                j < s.size() &&
                (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.' || s[j] == ':' ||
                 ((s[j] == '-' || s[j] == '+') && (s[j - 1] == 'e' || s[j - 1] == 'E' || s[j - 1] == ':'))))
                ++j;
            t.kind = Token::NUMBER;
            t.text = s.substr(i, j - i);
            t.end_column = col(j);
            out.push_back(t);
            i = j;
            continue;
        }
        if (word_start(c)) {
            size_t j = i;
            while (j < s.size() && word_char(s[j])) ++j;
            t.text = s.substr(i, j - i);
            // One = directly after the word makes it a key, two make a comparison: x=5 gives NAMED
            // x and 5, x==5 gives x, == and 5. The = is left out of the text but counted in
            // end_column.
            if (j < s.size() && s[j] == '=' && !(j + 1 < s.size() && s[j + 1] == '=')) {
                t.kind = Token::NAMED;
                ++j;
            } else {
                t.kind = Token::WORD;
            }
            t.end_column = col(j);
            out.push_back(t);
            i = j;
            continue;
        }
        if (op_char(c)) {
            // The whole run of operator characters is one word, so <= stays together; "<-1"
            // likewise gives <- and 1, and needs a space to mean less than -1.
            size_t j = i;
            while (j < s.size() && op_char(s[j])) ++j;
            t.kind = Token::WORD;
            t.text = s.substr(i, j - i);
            t.end_column = col(j);
            out.push_back(t);
            i = j;
            continue;
        }
        throw SourceError(line_no, t.column, std::string("unexpected character '") + c + "'");
    }
}

} // namespace

const char* token_kind_name(Token::Kind kind) {
    // Indexed by Token::Kind, so the order must follow the enum.
    static const char* const names[] = {
        "name", "number", "text", "reference", "element id", "name=", "(", ")", "[", "]", "{", "}"};
    return names[kind];
}

std::vector<std::unique_ptr<SourceLine>> parse_lines(const std::string& source) {
    std::vector<std::unique_ptr<SourceLine>> roots;
    // Plain pointers into lines owned by roots or by a parent's children. They stay valid when
    // those vectors grow, because the SourceLine objects themselves do not move.
    std::vector<SourceLine*> stack; // open lines by increasing indent
    SourceLine* last = nullptr;
    size_t pos = 0;
    int line_no = 0;
    while (pos <= source.size()) {
        size_t end = source.find('\n', pos);
        if (end == std::string::npos) end = source.size();
        std::string s = source.substr(pos, end - pos);
        if (!s.empty() && s.back() == '\r') s.pop_back();
        ++line_no;
        pos = end + 1;
        size_t indent = 0;
        while (indent < s.size() && s[indent] == ' ') ++indent;
        if (indent == s.size()) {
            if (end == source.size()) break;
            continue;
        }
        // Data goes to the last statement whatever the indentation of the | line, and blank or
        // comment lines between do not break the link. Several data lines are joined with their
        // spaces removed, and data_line keeps the number of the first.
        if (s[indent] == '|') {
            if (!last)
                throw SourceError(line_no, static_cast<int>(indent) + 1, "data line without a statement");
            std::string d = s.substr(indent + 1);
            for (char c : d)
                if (c != ' ') last->data += c;
            if (!last->data_line) last->data_line = line_no;
            if (end == source.size()) break;
            continue;
        }
        auto line = std::make_unique<SourceLine>();
        line->line = line_no;
        line->text = s;
        line->indent = static_cast<int>(indent);
        tokenize(s, line_no, indent, line->tokens);
        // Skipped before the stack is touched, so a comment may have any indentation.
        if (line->tokens.empty()) { // comment only
            if (end == source.size()) break;
            continue;
        }
        while (!stack.empty() && stack.back()->indent >= line->indent) stack.pop_back();
        // Root lines have indent 0 and are not popped by an indented line, so this happens only
        // before the first statement.
        if (stack.empty() && line->indent != 0)
            throw SourceError(line_no, 1, "indented line without a statement above it");
        // Siblings must share the indent of the first child: indents 0, 4, 2 fail here, while 0,
        // 2, 4, 2 make the last line a second child of the first.
        if (!stack.empty() && !stack.back()->children.empty() &&
            stack.back()->children.front()->indent != line->indent)
            throw SourceError(line_no, line->indent + 1, "indentation does not match the lines above");
        last = line.get();
        if (stack.empty()) {
            stack.push_back(line.get());
            roots.push_back(std::move(line));
        } else {
            SourceLine* parent = stack.back();
            // The pointer is taken before the move below, which leaves line empty.
            stack.push_back(line.get());
            parent->children.push_back(std::move(line));
        }
        if (end == source.size()) break;
    }
    return roots;
}

} // namespace kuvix::tools
