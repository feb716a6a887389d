/*
 * Node and list operations, plus a tree whose destructor never recurses deeper than one level.
 * Nodes take their memory from the block allocator through their own new and delete. The lists use
 * sentinels, so Remove, InsertAfter and SpliceAfter never test for an end. Tree destruction first
 * hoists every descendant into the top tree's children, then lets that list destroy them one by
 * one.
 */
#include "mesh/Tree.h"

#include "system/Console.h"
#include "system/System.h"

#include <cstdint>

namespace quadwise {

void* Node::operator new(std::size_t size) noexcept {
    // A size beyond 32 bits gives no block rather than a truncated one.
    return size > UINT32_MAX ? nullptr : AllocateBlock(std::uint32_t(size));
}

void Node::operator delete(void* block) noexcept {
    ReleaseBlock(block);
}

Node::~Node() {
    Remove();
}

void Node::Remove() {
    if (next != nullptr && prev != nullptr) {
        next->prev = prev;
        prev->next = next;
    }
}

void Node::InsertAfter(Link* pred) {
    prev = pred;
    next = pred->next;
    // pred must not be the end sentinel, whose next is none.
    next->prev = this;
    pred->next = this;
}

void DumpIndent(std::int32_t indent) {
    for (std::int32_t i = 0; i < 2 * indent; ++i) {
        Print(" ");
    }
}

static void DumpAddress(std::int32_t indent, const char* format, const void* address) {
    DumpIndent(indent);
    Print(format, static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(address)));
}

void Node::Dump(std::int32_t indent) {
    DumpAddress(indent, "Node at %08lx\n", this);
}

List::List() {
    headSentinel.next = &endSentinel;
    endSentinel.prev = &headSentinel;
}

List::~List() {
    DestroyElements();
}

void List::DestroyElements() {
    Link* link = headSentinel.next;
    // The end sentinel is the only link whose next is none. following is read first because
    // deleting the node unlinks it and releases its memory.
    while (link->next != nullptr) {
        Link* following = link->next;
        delete static_cast<Node*>(link);
        link = following;
    }
}

void List::SpliceAfter(Link* position, List& other) {
    if (other.IsEmpty()) {
        return;
    }
    Link* first = other.headSentinel.next;
    Link* last = other.endSentinel.prev;
    Link* following = position->next;
    position->next = first;
    first->prev = position;
    last->next = following;
    following->prev = last;
    // Resetting other's sentinels leaves it empty, so its own destructor cannot destroy the moved
    // elements a second time.
    other.headSentinel.next = &other.endSentinel;
    other.endSentinel.prev = &other.headSentinel;
}

void List::Dump(std::int32_t indent) {
    DumpAddress(indent, "List at %08lx\n", this);
}

Tree::~Tree() {
    // A file can nest descriptions a hundred thousand deep. Every grandchild is
    // hoisted into this tree's own children, right after its parent, so that
    // destroying the children never recurses more than one level.
    for (Link* link = children.First(); link->next != nullptr; link = link->next) {
        // Splicing puts the grandchildren right after link, so the walk reaches them next and
        // hoists their children in turn. For A→B→C, C follows B and is then found to be childless.
        Tree* child = static_cast<Tree*>(static_cast<Node*>(link));
        for (Link* grandchild = child->children.First(); grandchild->next != nullptr;
             grandchild = grandchild->next) {
            static_cast<Tree*>(static_cast<Node*>(grandchild))->parent = this;
        }
        children.SpliceAfter(link, child->children);
    }
}

void Tree::Dump(std::int32_t indent) {
    DumpAddress(indent, "Tree at %08lx\n", this);
}

// child must be in no list, as Append requires.
void AddChild(Tree* parent, Tree* child) {
    parent->children.Append(child);
    child->parent = parent;
}

} // namespace quadwise
