#pragma once
// The table engine's field calls (memo texts included) and the field accessor classes;
// part of xbase.h, which includes it (include xbase.h, not this header).
struct DATA4;
struct FIELD4;

// ---------------------------------------------------------------------------------------
// Fields. The type letter is the table's, but 'F' is reported as 'N'.
[[nodiscard]] const char* f4name(FIELD4* field);
[[nodiscard]] int f4type(FIELD4* field);
[[nodiscard]] unsigned f4len(FIELD4* field);
[[nodiscard]] int f4decimals(FIELD4* field);
[[nodiscard]] unsigned f4offset(FIELD4* field);   // position in the record (the deletion flag is byte 0)
[[nodiscard]] char* f4ptr(FIELD4* field);         // the field's bytes in the record buffer
[[nodiscard]] DATA4* f4data(FIELD4* field);
// Memo fields: the text of the current record's memo (loaded on first use).
[[nodiscard]] int f4memoIsMemo(FIELD4* field);
[[nodiscard]] unsigned f4memoLen(FIELD4* field);
[[nodiscard]] char* f4memoPtr(FIELD4* field);     // terminated
[[nodiscard]] int f4memoAssign(FIELD4* field, const char* text, unsigned length);
[[nodiscard]] int f4memoSetLen(FIELD4* field, unsigned length);
void f4memoChanged(FIELD4* field);

// ---------------------------------------------------------------------------------------
// Field accessors. Str4 is a text view; Field4 binds it to one field of an open table (its
// only member is the field handle) and reads and writes the current record's bytes; Field4memo
// does the same for a memo field's text. Virtual slots, in order: toLong, markChanged,
// decimals, length, capacity, data, rawText, setLength, setCapacity.
class Str4 {
public:
    virtual long toLong();                 // leading blanks skipped; at most 127 characters
    virtual void markChanged();
    virtual int decimals();
    virtual unsigned length() = 0;
    virtual unsigned capacity();           // length()
    virtual char* data() = 0;
    // The bytes, terminated, in one 257-byte buffer that all accessors share (at most the
    // first 256 bytes); valid until the next rawText anywhere. Field4memo gives its whole text.
    virtual const char* rawText();
    virtual int setLength(unsigned newLength);   // -1: not resizable
    virtual int setCapacity(unsigned newCapacity); // -1

    char toChar();                         // the first byte; 0 for width 0
    int toInt();                           // as toLong
    double toDouble();
    // Marks changed; more bytes than the width are cut, fewer are blank-padded.
    void assignBytes(const char* bytes, unsigned count);
    // Right-aligned, blank-filled on the left (zeros with zeroFill), '-' before the first
    // digit; '*' over the whole width when it does not fit. newLength is ignored for fields.
    void assignLong(long value, int newLength = -1, bool zeroFill = false);
    // Right-aligned with decimals (-1: the field's own; at most 15 and width - 1).
    void assignDouble(double value, int newLength = -1, int newDecimals = -1);
    void fill(char c);                     // marks changed

protected:
    Str4() = default;
    Str4(const Str4&) = default;
    Str4& operator=(const Str4&) = default;
    ~Str4() = default;
};

class Field4 : public Str4 {
public:
    Field4() : field(nullptr) {}
    Field4(DATA4* data, const char* name);   // looked up as d4field (report when absent)
    Field4(DATA4* data, int j);              // d4fieldJ
    explicit Field4(FIELD4* handle) : field(handle) {}
    Field4(const Field4&) = default;
    Field4& operator=(const Field4&) = default;
    ~Field4() = default;

    [[nodiscard]] int init(DATA4* data, const char* name); // r4success, or the lookup's error (field then null)
    void init(FIELD4* handle) { field = handle; }
    bool isValid() const { return field != nullptr; }
    FIELD4* handle() const { return field; }
    DATA4* table() const;
    const char* name() const;
    int type() const;                        // f4type

    void markChanged() override;             // the table's current record is changed
    int decimals() override;
    unsigned length() override;              // the width
    char* data() override;                   // into the record buffer, not terminated

protected:
    FIELD4* field;
};

class Field4memo : public Field4 {
public:
    Field4memo() = default;
    Field4memo(DATA4* data, const char* name) : Field4(data, name) {}
    explicit Field4memo(FIELD4* handle) : Field4(handle) {}
    Field4memo(const Field4memo&) = default;
    Field4memo& operator=(const Field4memo&) = default;
    ~Field4memo() = default;

    void markChanged() override;             // the memo text is changed
    unsigned length() override;              // the memo's length
    unsigned capacity() override;
    char* data() override;                   // the memo's text
    const char* rawText() override;          // the memo's text, terminated
    int setLength(unsigned newLength) override; // resizes the memo; 0
};
