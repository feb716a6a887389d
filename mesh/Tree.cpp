#include "mesh/Tree.h"

#include "system/Console.h"
#include "system/System.h"

#include <cstdint>

void* Node::operator new(std::size_t size) noexcept {
    return size > UINT32_MAX ? nullptr : AllocateBlock(std::uint32_t(size));
}

void Node::operator delete(void* block) noexcept { ReleaseBlock(block); }

Node::~Node() { Remove(); }

void Node::Remove() {
    if (next != nullptr && prev != nullptr) {
        next->prev = prev;
        prev->next = next;
    }
}

void Node::InsertAfter(Link* pred) {
    prev = pred;
    next = pred->next;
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

void Node::Dump(std::int32_t indent) { DumpAddress(indent, "Node at %08lx\n", this); }

List::List() {
    headSentinel.next = &endSentinel;
    endSentinel.prev = &headSentinel;
}

List::~List() { DestroyElements(); }

void List::DestroyElements() {
    Link* link = headSentinel.next;
    while (link->next != nullptr) {
        Link* following = link->next;
        delete static_cast<Node*>(link);
        link = following;
    }
}

void List::Dump(std::int32_t indent) { DumpAddress(indent, "List at %08lx\n", this); }

void Tree::Dump(std::int32_t indent) { DumpAddress(indent, "Tree at %08lx\n", this); }

void AddChild(Tree* parent, Tree* child) {
    parent->children.Append(child);
    child->parent = parent;
}
