;; org 100h
; A terminate-and-stay-resident program: hooks the timer tick (int 1Ch),
; counts ticks and shows a spinning mark in the top right corner of the
; colour text screen, then chains to the handler it found.
jmp 13eh
; old (102h)
dd 0
; ticks (106h)
dw 0
; marks (108h)
db '|/-\'
; handler (10ch)
pushf
push ax
push bx
push es
inc word ptr cs:[106h]
mov bx,cs:[106h]
shr bx,1
shr bx,1
and bx,3
mov al,cs:108h[bx]   ; nasm: mov al,[cs:bx+108h]
mov bx,0b800h
mov es,bx
mov es:[9eh],al
mov byte ptr es:[9fh],1eh
pop es
pop bx
pop ax
popf
jmp dword ptr cs:[102h]   ; nasm: jmp far [cs:102h]
; install (13eh)
mov ax,351ch
int 21h
mov [102h],bx
mov [102h+2],es
mov dx,10ch
mov ax,251ch
int 21h
mov dx,166h
mov ah,9
int 21h
mov dx,13eh+0fh   ; the PSP and the resident part, rounded up to paragraphs below
mov cl,4
shr dx,cl
mov ax,3100h
int 21h
; notice (166h)
db 'Tick mark installed.',0dh,0ah,'$'
