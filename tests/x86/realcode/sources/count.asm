;; org 100h
; A .COM program: greets, counts the characters of its command tail and
; shows the count in decimal, then ends with that count as its exit code.
mov dx,14ah
mov ah,9
int 21h
mov si,81h
xor cx,cx
mov cl,ds:[80h]
mov bx,cx
; count (112h)
jcxz 11ch
lods byte ptr [si]   ; nasm: lodsb
cmp al,' '
jne 11ah
dec bx
; next (11ah)
loop 112h
; counted (11ch)
mov ax,bx
call 12eh
mov dx,17ch
mov ah,9
int 21h
mov al,bl
mov ah,4ch
int 21h
; decimal (12eh)
push bx
mov bx,10
xor cx,cx
; digits (134h)
xor dx,dx
div bx
push dx
inc cx
test ax,ax
jnz 134h
; emit (13eh)
pop dx
add dl,'0'
mov ah,2
int 21h
loop 13eh
pop bx
ret
; greeting (14ah)
db 'Characters in the command tail, blanks left out: $'
; crlf (17ch)
db 0dh,0ah,'$'
