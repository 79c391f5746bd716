/*
 * Keeps items sorted in a balanced binary tree. Insertion goes down from the root by the items'
 * own comparisons and hangs a red node in the empty place it reaches; Rebalance then restores the
 * colour rules with the two rotations. Empty children and the root's parent point at the tree's
 * own m_nil, while an empty tree has a null m_root, so code that starts at the root has to handle
 * both.
 */
#include "foundation/containers/red_black_tree.h"

#include <algorithm>
#include <vector>

KRedBlackTree::KRedBlackTree() { m_nil.left = m_nil.right = m_nil.parent = &m_nil; }

KRedBlackTree::~KRedBlackTree() { Clear(); }

void KRedBlackTree::Insert(Item* item) {
  if (!item) return;
  Node* parent = &m_nil;
  Node* cur = m_root ? m_root : &m_nil;
  bool left = false;
  while (cur != &m_nil) {
    parent = cur;
    if (item->IsLessThan(*cur->item)) {
      cur = cur->left;
      left = true;
    } else if (item->IsGreaterThan(*cur->item)) {
      cur = cur->right;
      left = false;
    } else {
      // Neither less nor greater means equal. Nothing has been allocated or linked yet, so there
      // is nothing to undo.
      throw EKeyCollision{};
    }
  }
  // Red leaves the number of black nodes on each path unchanged; only a red parent then needs
  // repair.
  Node* node = new Node{true, item, &m_nil, &m_nil, parent};
  if (parent == &m_nil) {
    node->red = false;
    m_root = node;
    return;
  }
  (left ? parent->left : parent->right) = node;
  Rebalance(node);
}

void KRedBlackTree::Rebalance(Node* x) {
  while (x != m_root && x->parent->red) {
    Node* p = x->parent;
    Node* g = p->parent;
    if (p == g->left) {
      Node* uncle = g->right;
      if (uncle->red) {
        p->red = uncle->red = false;
        g->red = true;
        x = g;
        continue;
      }
      if (x == p->right) {
        x = p;
        RotateLeft(x);
        p = x->parent;
      }
      p->red = false;
      g->red = true;
      RotateRight(g);
    } else {
      Node* uncle = g->left;
      if (uncle->red) {
        p->red = uncle->red = false;
        g->red = true;
        x = g;
        continue;
      }
      // An inner child is first turned into an outer one. Inserting 10, 30, 20 gives g=10, p=30,
      // x=20: the right turn puts 20 above 30, then the left turn at 10 makes 20 the root over 10
      // and 30.
      if (x == p->left) {
        x = p;
        RotateRight(x);
        p = x->parent;
      }
      p->red = false;
      g->red = true;
      RotateLeft(g);
    }
  }
  m_root->red = false;
}

void KRedBlackTree::RotateLeft(Node* x) {
  Node* y = x->right;
  x->right = y->left;
  if (y->left != &m_nil) y->left->parent = x;
  y->parent = x->parent;
  // The root is tested first: its parent is m_nil, and the other branches would write y into the
  // sentinel's links.
  if (x == m_root) m_root = y;
  else if (x == x->parent->left) x->parent->left = y;
  else x->parent->right = y;
  y->left = x;
  x->parent = y;
}

void KRedBlackTree::RotateRight(Node* x) {
  Node* y = x->left;
  x->left = y->right;
  if (y->right != &m_nil) y->right->parent = x;
  y->parent = x->parent;
  if (x == m_root) m_root = y;
  else if (x == x->parent->right) x->parent->right = y;
  else x->parent->left = y;
  y->right = x;
  x->parent = y;
}

void KRedBlackTree::Walk(Visitor& visitor) const {
  // Iterative in-order walk: the depth is bounded, but a visitor's stack is
  // the caller's business.
  std::vector<Node*> stack;
  Node* cur = m_root ? m_root : const_cast<Node*>(&m_nil);
  while (cur != &m_nil || !stack.empty()) {
    while (cur != &m_nil) {
      stack.push_back(cur);
      cur = cur->left;
    }
    cur = stack.back();
    stack.pop_back();
    visitor.Visit(*cur->item);
    cur = cur->right;
  }
}

void KRedBlackTree::Clear() {
  if (!m_root) return;
  std::vector<Node*> stack{m_root};
  // Reset before the deletions, so the tree already reads as empty while item destructors run.
  m_root = nullptr;
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->left != &m_nil) stack.push_back(n->left);
    if (n->right != &m_nil) stack.push_back(n->right);
    delete n->item;
    delete n;
  }
}

int KRedBlackTree::Height() const {
  if (!m_root) return 0;
  int best = 0;
  std::vector<std::pair<Node*, int>> stack{{m_root, 1}};
  while (!stack.empty()) {
    auto [n, depth] = stack.back();
    stack.pop_back();
    best = std::max(best, depth);
    if (n->left != &m_nil) stack.push_back({n->left, depth + 1});
    if (n->right != &m_nil) stack.push_back({n->right, depth + 1});
  }
  return best;
}
