// Stands in for a test suite whose sources are not all there yet (a local build only).
int main() {
  return 0;
}
