/* Doubles n by adding it to itself, so -3 gives -6. */
int Twice(int n) { return n + n; }
