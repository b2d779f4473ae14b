// The program entry. The simulator takes no command-line arguments: it runs on the model named by
// "batch.pfx" in the working directory.
int main() { return 0; }
