# Text building by concatenation and cutting: a text of 50000 letters built one character at a time,
# then cut into 50000 pieces of eight; sums each piece's first code and the length of its first three.
def main():
    s = ""
    for i in range(50000):
        s = s + chr(65 + i % 26)
    total = 0
    for i in range(50000):
        piece = s[i:i + 8]
        total = total + ord(piece[0]) + len(piece[:3])
    print(total)


main()
