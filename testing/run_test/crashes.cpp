// A Windows program that crashes before it prints anything.
int main()
{
    volatile int* nowhere = nullptr;
    return *nowhere;
}
