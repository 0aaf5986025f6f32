/*
 * Exercises the tokenizer and the list classes with their iterators. Tokenizers and iterators are
 * called like functions and step forward until a null result marks the end. The lists differ in
 * what they hold: RWTIsvDlist links the elements themselves through a base they inherit,
 * RWTValDlist holds values and RWTPtrDlist holds pointers. Clearing an RWTIsvDlist leaves its
 * elements alive, while clearAndDestroy deletes them, which the tests observe through a counter
 * kept by Item.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/rwkit/ctoken.h"
#include "host/rwkit/idlist.h"
#include "host/rwkit/tvdlist.h"

TEST(RWCTokenizerTest, WhiteSpaceWordsThenEmpty) {
    // The string is a temporary that is gone after this line, so the tokenizer has to keep hold of
    // the text itself.
    RWCTokenizer next(RWCString("  AREA\tTAG  0 !\n  The description \n"));
    std::vector<std::string> words;
    for (RWCString w = next(); !w.isNull(); w = next()) words.push_back(w.data());
    EXPECT_EQ(words, (std::vector<std::string>{"AREA", "TAG", "0", "!", "The", "description"}));
    EXPECT_TRUE(next().isNull());
}

TEST(RWCTokenizerTest, OwnDelimitersAndRemainder) {
    RWCTokenizer next(RWCString("a,,b;c d"));
    EXPECT_EQ(next(","), "a");
    // Delimiters in front of a word are skipped: from ,,b;c d this call gives b, with no empty
    // word between the commas, and leaves ;c d.
    EXPECT_EQ(next(",;"), "b");
    EXPECT_EQ(next(), ";c");  // the last delimiter set left the ';' in front
    EXPECT_EQ(next.remainder(), " d");
    EXPECT_TRUE(RWCTokenizer(RWCString("   "))().isNull());
}

namespace {
struct Item : RWIsvDlink {
    // Without a counter nothing is tracked; with one, it rises here and falls in the destructor,
    // so it shows how many items still exist.
    explicit Item(int v, int* alive = nullptr) : value(v), alive(alive) { if (alive) ++*alive; }
    ~Item() { if (alive) --*alive; }
    int value;
    int* alive;
};

std::vector<int> values(RWTIsvDlist<Item>& list) {
    std::vector<int> out;
    RWTIsvDlistIterator<Item> it(list);
    while (Item* i = it()) out.push_back(i->value);
    return out;
}
}  // namespace

TEST(RWTIsvDlistTest, InsertPrependGetAndRemove) {
    Item a(1), b(2), c(3), d(4);
    RWTIsvDlist<Item> list;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.get(), nullptr);
    list.insert(&b);
    list.append(&c);
    list.prepend(&a);
    list.insertAt(3, &d);
    EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(list.entries(), 4u);
    EXPECT_EQ(list.first(), &a);
    EXPECT_EQ(list.last(), &d);
    EXPECT_EQ(list.at(2), &c);
    EXPECT_THROW(list.at(4), RWBoundsErr);
    EXPECT_EQ(list.removeReference(&c), &c);
    EXPECT_EQ(list.removeReference(&c), nullptr);  // no longer in the list
    EXPECT_EQ(list.get(), &a);
    EXPECT_EQ(values(list), (std::vector<int>{2, 4}));
    EXPECT_EQ(b.prev(), nullptr);
    EXPECT_EQ(b.next(), &d);
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(b.isLinked());
}

TEST(RWTIsvDlistTest, ElementIsInOneListAtATime) {
    Item a(1);
    RWTIsvDlist<Item> one, two;
    one.append(&a);
    // An element has one set of links, so joining a second list, or the same one twice, is refused
    // and the first list stays intact.
    EXPECT_THROW(two.append(&a), RWInternalErr);
    EXPECT_THROW(one.prepend(&a), RWInternalErr);
    EXPECT_EQ(two.removeReference(&a), nullptr);
    EXPECT_EQ(one.entries(), 1u);
    one.clear();
    two.append(&a);
    EXPECT_EQ(two.first(), &a);
}

TEST(RWTIsvDlistTest, IteratorRemovesWhileWalking) {
    Item items[5] = {Item(1), Item(2), Item(3), Item(4), Item(5)};
    RWTIsvDlist<Item> list;
    for (Item& i : items) list.append(&i);
    RWTIsvDlistIterator<Item> it(list);
    std::vector<int> seen;
    while (Item* i = it()) {
        seen.push_back(i->value);
        if (i->value % 2 == 1) {
            // After the removal the iterator still finds the following element, so seen ends up
            // with all five values.
            EXPECT_EQ(it.remove(), i);
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(values(list), (std::vector<int>{2, 4}));
    EXPECT_EQ(it(), nullptr);  // stays at the end
    it.reset();
    EXPECT_EQ(it(), &items[1]);
    Item extra(9);
    // The iterator stands on 2; the new element goes in after it and is passed over, so the next
    // call gives 4 and not 9.
    it.insertAfterPoint(&extra);
    EXPECT_EQ(it(), &items[3]);
    EXPECT_EQ(values(list), (std::vector<int>{2, 9, 4}));
    // extra was declared after the list and is destroyed before it, so it must be unlinked first.
    list.clear();
}

TEST(RWTIsvDlistTest, ClearAndDestroyDeletesEveryElement) {
    int alive = 0;
    {
        RWTIsvDlist<Item> list;
        for (int v = 0; v < 3; ++v) list.append(new Item(v, &alive));
        EXPECT_EQ(alive, 3);
        list.clearAndDestroy();
        EXPECT_EQ(alive, 0);
        EXPECT_TRUE(list.isEmpty());
    }
    // The list alone never deletes: destroying it only unlinks.
    Item kept(7, &alive);
    { RWTIsvDlist<Item> list; list.append(&kept); }
    EXPECT_EQ(alive, 1);
    EXPECT_FALSE(kept.isLinked());
}

TEST(RWTValDlistTest, ValuesAndIteration) {
    RWTValDlist<RWCString> list;
    list.append("b");
    list.insert("c");
    list.prepend("a");
    EXPECT_EQ(list.entries(), 3u);
    EXPECT_EQ(list.at(1), "b");
    EXPECT_THROW(list.at(3), RWBoundsErr);
    EXPECT_TRUE(list.contains("c"));
    RWTValDlistIterator<RWCString> it(list);
    std::string all;
    while (it()) all += it.key().data();
    EXPECT_EQ(all, "abc");
    EXPECT_EQ(list.removeFirst(), "a");
    EXPECT_TRUE(list.remove("c"));
    EXPECT_FALSE(list.remove("c"));
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    // An empty list has no value to return and throws; the pointer list answers with a null
    // pointer instead.
    EXPECT_THROW(list.removeFirst(), RWBoundsErr);
}

TEST(RWTPtrDlistTest, PointersAreNotOwnedUnlessDestroyed) {
    int alive = 0;
    RWTPtrDlist<Item> list;
    Item* a = new Item(1, &alive);
    Item* b = new Item(2, &alive);
    list.append(a);
    list.append(b);
    RWTPtrDlistIterator<Item> it(list);
    EXPECT_EQ(it(), a);
    EXPECT_EQ(it(), b);
    EXPECT_EQ(it(), nullptr);
    EXPECT_EQ(list.removeFirst(), a);
    delete a;
    EXPECT_EQ(list.removeFirst(), b);
    EXPECT_EQ(list.removeFirst(), nullptr);
    list.append(b);
    list.clearAndDestroy();
    EXPECT_EQ(alive, 0);
}
