// Value records: every shown or editable attribute of a page is one of these,
// so that it can be bound to a value URI and changed later on its own.

struct UxBool {
  1: required bool value;
  2: optional string value_URI;
}

struct UxInteger {
  1: required i32 value;
  2: optional string value_URI;
}

struct UxLong {
  1: required i64 value;
  2: optional string value_URI;
}

struct UxDouble {
  1: required double value;
  2: optional string value_URI;
}

struct UxString {
  1: required string value;
  2: optional string value_URI;
}
