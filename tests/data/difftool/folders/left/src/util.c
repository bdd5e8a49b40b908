/* Doubles n by multiplying; the product must fit in int. */
int Twice(int n) { return n * 2; }
