// The object hierarchy: a doubly linked list of polymorphic nodes with head and
// end sentinels, so that insertion and removal never test for the ends, and a
// tree whose children list owns its child trees.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quadwise {

// The pair of link words that the list operations touch.
struct Link {
    Link* next = nullptr;
    Link* prev = nullptr;
};

class Node : public Link {
  public:
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Unlinks the node from whatever list holds it.
    virtual ~Node();
    // Two spaces per indent level, then the class name and address.
    virtual void Dump(std::int32_t indent);

    // Unlinks the node; a node in no list is left alone. Its own links are kept.
    void Remove();
    // Links the node directly after pred, an element or a list's head sentinel.
    void InsertAfter(Link* pred);

    // Nodes live in the memory budget; new gives none when it is exhausted.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;
};

// Writes 2 × indent spaces to standard output, a character at a time.
void DumpIndent(std::int32_t indent);

class List {
  public:
    // headSentinel.next is the first element, endSentinel.prev the last; in an
    // empty list they point at each other. The walk ends at the link whose next
    // is none, the end sentinel.
    Link headSentinel;
    Link endSentinel;

    List();
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    // Destroys every element, first to last.
    virtual ~List();
    virtual void Dump(std::int32_t indent);

    // Destroys and releases every element, first to last; the list is then empty.
    void DestroyElements();
    // Appends node, which must be in no list.
    void Append(Node* node) { node->InsertAfter(endSentinel.prev); }
    // Moves every element of other, in order, to follow position in this list.
    void SpliceAfter(Link* position, List& other);

    Link* First() const { return headSentinel.next; }
    bool IsEmpty() const { return headSentinel.next == &endSentinel; }
};

class Tree : public Node {
  public:
    Tree* parent = nullptr;
    List children; // owns the child trees, in the order they were added

    // Destroys every descendant, then unlinks from the parent.
    ~Tree() override;
    void Dump(std::int32_t indent) override;
};

// Appends child, which must be in no list, to parent's children.
void AddChild(Tree* parent, Tree* child);

} // namespace quadwise
