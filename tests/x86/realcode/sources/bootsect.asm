;; org 7c00h
; A boot sector: moves itself out of the way to 0:0600h, shows a message
; through the video BIOS, reads the active partition's first sector to 0:7C00h
; with three tries, checks its signature and jumps to it.
cli
xor ax,ax
mov ss,ax
mov sp,7c00h
mov ds,ax
mov es,ax
sti
cld
mov si,7c00h
mov di,600h
mov cx,100h
rep movs word ptr es:[di],[si]   ; nasm: rep movsw
jmp 0:61eh
; relocated (7c1eh)
mov si,678h
call 669h
mov si,6a2h
mov cx,4
; find (7c2ah)
cmp byte ptr [si],80h
je 7c36h
add si,10h
loop 7c2ah
jmp short 7c51h
; found (7c36h)
mov dx,[si]
mov cx,[si]+2   ; nasm: mov cx,[si+2]
mov bp,3
; again (7c3eh)
mov bx,7c00h
mov ax,201h
push dx
int 13h
pop dx
jnc 7c5ah
xor ax,ax
int 13h
dec bp
jnz 7c3eh
; nothing (7c51h)
mov si,698h
call 669h
; halt (7c57h)
hlt
jmp short 7c57h
; loaded (7c5ah)
cmp word ptr [7dfeh],0aa55h
jne 7c51h
mov si,bp
jmp 0:7c00h
; show (7c69h)
lods byte ptr [si]   ; nasm: lodsb
or al,al
jz 7c77h
mov ah,0eh
mov bx,7
int 10h
jmp short 7c69h
; shown (7c77h)
ret
; message (7c78h)
db 'Starting the active partition',0dh,0ah,0
; failed (7c98h)
db 'No system',0
; table (7ca2h)
db 80h,1,1,0,6,0fh,3fh,0ffh
dw 3fh,0,0f8c1h,0fh
dw 0aa55h
