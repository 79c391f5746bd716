#pragma once
// An ordered container of owned items that compare themselves with each
// other. Insertion, in-order walk and clearing; no lookup, no removal of
// single items. An item equal to a stored one is refused with EKeyCollision.
//
// Each tree has its own sentinel node standing for every empty child, so two
// trees used on two threads share nothing.

class KRedBlackTree {
 public:
  class Item {
   public:
    virtual ~Item() = default;
    virtual bool IsLessThan(const Item& other) const = 0;     // belongs left of other
    virtual bool IsGreaterThan(const Item& other) const = 0;  // belongs right of other
  };

  class Visitor {
   public:
    virtual ~Visitor() = default;
    virtual void Visit(Item& item) = 0;
  };

  struct EKeyCollision {};

  KRedBlackTree();
  virtual ~KRedBlackTree();
  KRedBlackTree(const KRedBlackTree&) = delete;
  KRedBlackTree& operator=(const KRedBlackTree&) = delete;

  // Takes the item; a null item is ignored. On EKeyCollision the tree is
  // unchanged and the item stays the caller's.
  void Insert(Item* item);
  // Every item in ascending order.
  void Walk(Visitor& visitor) const;
  // Deletes every node and item.
  void Clear();

  bool IsEmpty() const { return m_root == nullptr; }
  // The number of nodes on the longest path from the root (0 when empty).
  int Height() const;

 private:
  struct Node {
    bool red = false;
    Item* item = nullptr;
    Node* left = nullptr;
    Node* right = nullptr;
    Node* parent = nullptr;
  };

  void RotateLeft(Node* x);
  void RotateRight(Node* x);
  void Rebalance(Node* x);

  Node m_nil;  // black, no item; its links point to itself
  Node* m_root = nullptr;
};
