// The base layer's include guard. Every layer may include base headers, so there is no
// condition to check here; the file exists so that every layer's headers include their
// own guard alike, and the other layers' guards stop a base source that reaches up.
// Compile-time only; no state.
