#pragma once

// Records that are built only by field name (designated initializers), so that two values of
// one type given in the wrong order (an old and a new name, two flags) cannot slip through.
//
// Such a record's first field (a derived record's too, after its base) is a
// NotByPosition<Record>, which no build can give a value: its constructors are private to the
// record, which makes it from its default value. A build that names its fields skips it; a
// build by position gives it the first value, which does not convert ("{}" included, which
// needs the private constructor), so it does not compile.
//
// A record whose fields have no default values, each named in every build (an engine call's
// values), holds next a ByFieldName::Required, which each build names first
// (.byFieldName = ByFieldName{}) and which has no default value: made only from a
// ByFieldName, it refuses an empty build. "Record{}" has nothing to make it from, and having
// no default constructor it deletes the record's, so neither "Record()" nor "Record r;"
// (which would leave the record's flags indeterminate) compiles. (A tag that is merely
// explicit refuses only "{}"; a const one needs a byte and stops GCC assigning the record.)
// The explorer's targets build with -Werror=missing-field-initializers, which reports a field
// left out of a designated initializer only when the field has no default value of its own.
//
// A record whose fields all have default values (one filled in step by step, or with no
// fields) may be built empty, but still not by position: an engine unit's options hold
// only NotByPosition, a dialog's record holds a plain ByFieldName defaulted to
// ByFieldName{}, which builds may name or leave out.
//
// Both fields are empty and [[no_unique_address]]: they take no room.

namespace qst {

template <class Record>
class NotByPosition {
public:
    constexpr NotByPosition& operator=(const NotByPosition&) = default;
    bool operator==(const NotByPosition&) const = default;

private:
    friend Record;
    constexpr NotByPosition() = default;
    constexpr NotByPosition(const NotByPosition&) = default;
};

struct ByFieldName {
    class Required;

    explicit ByFieldName() = default;
    bool operator==(const ByFieldName&) const = default;
};

class ByFieldName::Required {
public:
    // Not explicit: a build gives it as .byFieldName = ByFieldName{}.
    constexpr Required(ByFieldName) {}
    bool operator==(const Required&) const = default;
};

}  // namespace qst
