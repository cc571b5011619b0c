;; org 100h
; A mode switch from a .COM program: checks for a 386, opens the A20 gate,
; enters protected mode with a three-entry descriptor table, loads a 4 GiB
; data segment into FS, returns to real mode keeping that limit ("unreal"
; mode) and reads the first doubleword above 1 MiB through FS.
pushf
pop ax
or ax,0111000000000000b
push ax
popf
pushf
pop ax
test ax,7000h
jnz 116h
mov dx,1b3h
mov ah,9
int 21h
ret
; is386 (116h)
in al,92h
or al,2
and al,11111110b
out 92h,al
xor eax,eax
mov ax,cs
shl eax,4
mov [19fh+2],ax
shr eax,16
mov [19fh+4],al
xor eax,eax
mov ax,cs
shl eax,4
add eax,197h
mov [191h+2],eax
cli
push ds
push fs
lgdt [191h]
mov eax,cr0
or al,1
mov cr0,eax
jmp 8:15ah
; inpm (15ah)
mov bx,10h
mov fs,bx
and al,11111110b
mov cr0,eax
push cs
push word 169h
retf
; back (169h)
pop fs
xor ax,ax
mov fs,ax
pop ds
sti
mov esi,100000h
mov eax,fs:[esi]
mov [1afh],eax
movzx ecx,word ptr [1afh]
lea edi,[esi+ecx*4+10h]
mov ax,4c00h
int 21h
; gdtr (191h)
dw 17h
dd 0
; gdt (197h)
dd 0,0
; code16 (19fh)
dw 0ffffh,0
db 0,9ah,0,0
; data4g (1a7h)
dw 0ffffh,0
db 0,92h,0cfh,0
; value (1afh)
dd 0
; no386 (1b3h)
db 'A 386 or newer is needed.$'
