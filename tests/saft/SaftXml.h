#pragma once

#include <QString>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// An audit file read back as an accountant's tool reads it: a tree of elements.

/// A parsed element: its name, text and children in file order.
struct Node {
    QString name;
    QString text;
    std::vector<std::unique_ptr<Node>> children;

    [[nodiscard]] const Node *child(const QString &n) const
    {
        for (const auto &c : children)
            if (c->name == n)
                return c.get();
        return nullptr;
    }
    [[nodiscard]] QString value(const QString &n) const
    {
        const Node *c = child(n);
        return c ? c->text : QString();
    }
    [[nodiscard]] QList<const Node *> all(const QString &n) const
    {
        QList<const Node *> r;
        for (const auto &c : children)
            if (c->name == n)
                r << c.get();
        return r;
    }
};

/// Parses a whole file; an error (not well formed, wrong namespace) fails the test.
inline std::unique_ptr<Node> parse(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    std::vector<Node *> open;
    std::unique_ptr<Node> root;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            EXPECT_EQ(r.namespaceUri().toString(), QStringLiteral("urn:OECD:StandardAuditFile-Tax:AO_1.01_01"));
            auto n = std::make_unique<Node>();
            n->name = r.name().toString();
            Node *raw = n.get();
            if (open.empty())
                root = std::move(n);
            else
                open.back()->children.push_back(std::move(n));
            open.push_back(raw);
        } else if (r.isCharacters() && !r.isWhitespace() && !open.empty()) {
            open.back()->text += r.text().toString();
        } else if (r.isEndElement()) {
            open.pop_back();
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return root;
}

