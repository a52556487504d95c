/*
 * Builds an expression tree by recursive descent over ReportLexer's tokens, one function per
 * precedence level from "or" down to literals, names, calls and brackets. Parser holds one
 * lookahead token in m_tok; advance replaces it and counts tokens, and Nesting counts recursion
 * depth, both throwing through the lexer's fail once their limit is passed. ParseReportExpression
 * runs one Parser over the whole text and also reports whether a bare pages field was read.
 */
#include "ReportParser.h"

#include "ReportError.h"
#include "ReportLexer.h"
#include "ReportValues.h"

namespace {

using Node = ReportExpression::Node;
using NodePtr = std::shared_ptr<const Node>;
using ReportValues::numberValue;
using Token = ReportToken;
using Lexer = ReportLexer;

class Parser {
public:
    // Reads the first token so every parse function can start by looking at m_tok.
    explicit Parser(const QString &text) : m_lexer(text) { advance(); }

    NodePtr parseAll()
    {
        NodePtr n = parseOr();
        // Anything left after a full expression, such as the b in "a b", is an error rather than
        // ignored.
        if (m_tok.kind != Token::Kind::End)
            m_lexer.fail(QStringLiteral("unexpected \"%1\"").arg(m_tok.text));
        return n;
    }

    bool usesPages = false;

private:
    // A template's expressions are a few dozen tokens; these bounds keep a hostile one (a
    // thousand nested brackets, an endless chain of sums) from exhausting the stack when it is
    // parsed, evaluated or freed, all of which recurse over its tree.
    static constexpr int MaxTokens = 500;
    static constexpr int MaxNesting = 64;

    void advance()
    {
        // Each token read counts, including the final End, so the 500 limit covers the whole text.
        if (++m_tokens > MaxTokens)
            m_lexer.fail(QStringLiteral("too long"));
        m_tok = m_lexer.next();
    }
    /// Counts one level of brackets, call arguments or signs while it lives.
    class Nesting {
    public:
        // Construction raises the depth and destruction lowers it, so the count is also restored
        // when a parse error unwinds the stack.
        explicit Nesting(Parser &p) : m_p(p)
        {
            if (++m_p.m_nesting > MaxNesting)
                m_p.m_lexer.fail(QStringLiteral("nested too deeply"));
        }
        ~Nesting() { --m_p.m_nesting; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

    private:
        Parser &m_p;
    };
    bool isOp(const char *op) const { return m_tok.kind == Token::Kind::Op && m_tok.text == QLatin1String(op); }
    bool isWord(const char *word) const
    {
        return m_tok.kind == Token::Kind::Name && m_tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    void expect(const char *op)
    {
        if (!isOp(op))
            m_lexer.fail(QStringLiteral("\"%1\" expected").arg(QLatin1String(op)));
        advance();
    }

    static NodePtr binary(const QString &op, NodePtr l, NodePtr r)
    {
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Binary;
        n->name = op;
        n->args = {std::move(l), std::move(r)};
        return n;
    }

    // Precedence from loosest to tightest: or, and, not, comparison, &, + and -, * and /, signs,
    // then primaries. Each loop builds left-associative nodes, so "a - b - c" is (a - b) - c and
    // "a + b & c = d" is ((a + b) & c) = d.
    NodePtr parseOr()
    {
        const Nesting level(*this);
        NodePtr l = parseAnd();
        while (isWord("or")) {
            advance();
            l = binary(QStringLiteral("or"), l, parseAnd());
        }
        return l;
    }
    NodePtr parseAnd()
    {
        NodePtr l = parseNot();
        while (isWord("and")) {
            advance();
            l = binary(QStringLiteral("and"), l, parseNot());
        }
        return l;
    }
    NodePtr parseNot()
    {
        // not applies to a whole comparison: "not a = b" is not (a = b).
        if (isWord("not")) {
            advance();
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Unary;
            n->name = QStringLiteral("not");
            n->args = {parseNot()};
            return n;
        }
        return parseComparison();
    }
    NodePtr parseComparison()
    {
        NodePtr l = parseConcat();
        // Comparisons chain left to right, so "a < b < c" compares the result of a < b with c.
        while (isOp("=") || isOp("<>") || isOp("<") || isOp(">") || isOp("<=") || isOp(">=")) {
            const QString op = m_tok.text;
            advance();
            l = binary(op, l, parseConcat());
        }
        return l;
    }
    NodePtr parseConcat()
    {
        NodePtr l = parseAdditive();
        while (isOp("&")) {
            advance();
            l = binary(QStringLiteral("&"), l, parseAdditive());
        }
        return l;
    }
    NodePtr parseAdditive()
    {
        NodePtr l = parseTerm();
        while (isOp("+") || isOp("-")) {
            const QString op = m_tok.text;
            advance();
            l = binary(op, l, parseTerm());
        }
        return l;
    }
    NodePtr parseTerm()
    {
        NodePtr l = parseUnary();
        while (isOp("*") || isOp("/")) {
            const QString op = m_tok.text;
            advance();
            l = binary(op, l, parseUnary());
        }
        return l;
    }
    NodePtr parseUnary()
    {
        const Nesting level(*this);
        if (isOp("-") || isOp("+")) {
            const QString op = m_tok.text;
            advance();
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Unary;
            n->name = op;
            // Signs may repeat, as in "--x", each adding a Unary node.
            n->args = {parseUnary()};
            return n;
        }
        return parsePrimary();
    }
    NodePtr parsePrimary()
    {
        auto n = std::make_shared<Node>();
        switch (m_tok.kind) {
        case Token::Kind::Number:
            n->literal = numberValue(m_tok.number);
            advance();
            return n;
        case Token::Kind::String:
            n->literal = m_tok.text;
            advance();
            return n;
        case Token::Kind::Op:
            if (isOp("(")) {
                advance();
                NodePtr inner = parseOr();
                expect(")");
                // Brackets leave no node of their own; they only change grouping.
                return inner;
            }
            m_lexer.fail(QStringLiteral("unexpected \"%1\"").arg(m_tok.text));
        case Token::Kind::End:
            m_lexer.fail(QStringLiteral("value expected"));
        case Token::Kind::Name:
            break;
        }
        const QString name = m_tok.text;
        advance();
        // A name followed by "(" is a function call, matched case-insensitively through its
        // lower-cased name; an empty list such as f() gives no arguments.
        if (isOp("(")) {
            advance();
            n->kind = Node::Kind::Call;
            n->name = name.toLower();
            if (!isOp(")")) {
                n->args.push_back(parseOr());
                while (isOp(",")) {
                    advance();
                    n->args.push_back(parseOr());
                }
            }
            expect(")");
            return n;
        }
        const QString lower = name.toLower();
        // true, false and null are recognised in any case; null is a Literal node whose QVariant
        // holds no value.
        if (lower == QLatin1String("true") || lower == QLatin1String("false")) {
            n->literal = lower == QLatin1String("true");
            return n;
        }
        if (lower == QLatin1String("null"))
            return n;
        n->kind = Node::Kind::Field;
        // The last dot splits a qualified name: "Orders.Total" gives dataset "orders" and column
        // "Total", and "a.b.c" gives dataset "a.b".
        const int dot = int(name.lastIndexOf(QLatin1Char('.')));
        if (dot > 0) {
            n->dataset = name.left(dot).toLower();
            n->name = name.mid(dot + 1);
        } else {
            n->name = name;
        }
        // Only an unqualified field named pages counts; a call named pages and a column of some
        // dataset do not.
        if (dot < 0 && lower == QLatin1String("pages"))
            usesPages = true;
        return n;
    }

    Lexer m_lexer;
    Token m_tok;
    int m_tokens = 0;
    int m_nesting = 0;
};

} // namespace

std::shared_ptr<const ReportExpression::Node> ParseReportExpression(const QString &text, bool &usesPages)
{
    Parser parser(text);
    NodePtr root = parser.parseAll();
    usesPages = parser.usesPages;
    return root;
}
