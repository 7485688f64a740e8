// Lines and tokens of the program source format.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kuvix::tools {

struct Token {
    enum Kind { WORD, NUMBER, STRING, REF, ID, NAMED, LPAREN, RPAREN, LBRACKET, RBRACKET, LBRACE, RBRACE };
    Kind kind;
    std::string text;                                // WORD, NUMBER, REF (after @), ID (digits), NAMED (key)
    std::vector<std::pair<bool, std::string>> parts; // STRING: (raw bytes?, bytes) pieces
    int line = 0, column = 0;
    int end_column = 0; // the column just after the token
};

struct SourceLine {
    int line = 0, indent = 0;
    std::string text; // the line as written
    std::vector<Token> tokens;
    std::string data; // base64 text of the "|" lines that follow
    int data_line = 0;
    std::vector<std::unique_ptr<SourceLine>> children;
};

// Splits the source into a forest of lines by indentation. Throws SourceError.
std::vector<std::unique_ptr<SourceLine>> parse_lines(const std::string& source);

// The token kinds for messages.
const char* token_kind_name(Token::Kind kind);

} // namespace kuvix::tools
