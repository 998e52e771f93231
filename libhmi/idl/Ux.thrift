// A user session of the UX server; this system neither builds nor reads it,
// but the record belongs to the set the UX server shares with us.

struct UxUserSession {
  1: required string uid;
  2: required string language;
  3: required string userName;
  // i8 is the IDL's signed 8-bit type, the one older IDL files call byte.
  4: required i8 userLevel;
  5: required string clientIp;
}
