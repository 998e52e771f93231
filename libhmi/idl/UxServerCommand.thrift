// Whole message bodies exchanged with the UX server outside page descriptions.

// Body of the set-value, get-value and data-changed messages.
struct UxGetSetValue {
  1: required string uri;
  2: optional bool valueBool;
  3: optional i32 valueInt;
  4: optional double valueDouble;
  5: optional string valueString;
  6: optional bool useEventCall;
}

// Body of the new-heartbeat and pulse-heartbeat messages.
struct UxHeartbeat {
  1: required string appId;
  2: required i32 value;
}
